// The main of a benchmark program with nothing to prepare.
#include "BenchMain.h"

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
