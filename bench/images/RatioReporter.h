// Prints the usual table, then for every pair of benchmarks named
// BM_<what>_Ours and BM_<what>_Reference the ratio of their times (of their
// medians when repeated).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            // Arguments and settings after the first "/" do not take part.
            const std::string name = run.run_name.str();
            m_times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::string ours = "_Ours";
        for (const auto& entry : m_times) {
            const std::string& name = entry.first;
            if (name.size() < ours.size() || name.compare(name.size() - ours.size(), ours.size(), ours) != 0) continue;
            const std::string what = name.substr(0, name.size() - ours.size());
            auto reference = m_times.find(what + "_Reference");
            if (reference == m_times.end() || reference->second <= 0) continue;
            printf("%s: ours / reference = %.2f\n", what.substr(3).c_str(), entry.second / reference->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};
