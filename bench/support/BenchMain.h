// The one main sequence of the benchmark programs: reads Google Benchmark's
// options, prepares what the benchmarks share, runs them and prints their
// ratios. A program with nothing to prepare links velvbenchmain instead of
// writing a main.
#pragma once

#include <functional>

#include "RatioReporter.h"

// setUp (may be empty) runs after the options are read; when it returns
// false the program ends with status 1 (it says why itself). The reporter
// is a RatioReporter unless one is given.
int RunBenchmarks(int argc, char** argv, const std::function<bool()>& setUp = {}, RatioReporter* reporter = nullptr);
