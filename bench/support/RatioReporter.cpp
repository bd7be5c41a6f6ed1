/*
 * Keeps one time per shortened benchmark name and pairs them only in Finalize, because a reference
 * may run after its counterpart.
 */
#include "RatioReporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the median stands for the benchmark.
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
        // Arguments and settings after the first "/" do not take part.
        const std::string name = run.run_name.str();
        // Later runs overwrite earlier ones, so the median, reported after its repetitions, is
        // what remains.
        m_times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    const std::string ours = "_Ours";
    for (const auto& entry : m_times) {
        const std::string& name = entry.first;
        const size_t at = name.rfind(ours);
        if (at == std::string::npos || name.compare(0, 3, "BM_") != 0) continue;
        const std::string what = name.substr(0, at);
        // BM_Create_OursM3 splits into BM_Create and M3, is divided by BM_Create_Reference and
        // prints as Create M3.
        const std::string how = name.substr(at + ours.size());
        auto reference = m_times.find(what + "_Reference");
        // Times are in each benchmark's own unit, so a pair must share one.
        if (reference == m_times.end() || reference->second <= 0) continue;
        printf("%s%s%s: ours / reference = %.2f\n", what.substr(3).c_str(), how.empty() ? "" : " ", how.c_str(),
               entry.second / reference->second);
    }
}
