#include <benchmark/benchmark.h>

// The one entry point of ui_bench; every other file here only registers benchmarks.
BENCHMARK_MAIN();
