/*
 * Options that Google Benchmark does not recognise end the program with status 1 before setUp runs
 * or anything is measured.
 */
#include "BenchMain.h"

int RunBenchmarks(int argc, char** argv, const std::function<bool()>& setUp, RatioReporter* reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (setUp && !setUp()) return 1;
    RatioReporter ratios;
    benchmark::RunSpecifiedBenchmarks(reporter ? reporter : &ratios);
    benchmark::Shutdown();
    return 0;
}
