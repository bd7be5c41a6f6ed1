// Prints the usual table, then for every benchmark named BM_<what>_Ours or
// BM_<what>_Ours<how> and its reference BM_<what>_Reference the ratio of
// their times, ours / reference (of their medians when repeated): below 1
// ours is faster.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::map<std::string, double> m_times;
};
