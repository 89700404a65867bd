#pragma once
// What every benchmark program shares: a count of heap allocations (malloc, calloc, realloc,
// the aligned forms and operator new are replaced by counting ones), and a main that runs
// the registered benchmarks and then prints the program's headline "figure NAME VALUE UNIT" lines.

namespace bench {

// Heap allocations made by this program so far.
long long AllocationCount();

// Runs the benchmarks named on the command line (all by default), then `headlineFigures`.
int RunBenchmarks(int argc, char** argv, void (*headlineFigures)());

}  // namespace bench
