#pragma once
// What every benchmark program shares: a count of heap allocations (the program's global
// operator new is replaced by a counting one), and a main that runs the registered
// benchmarks and then prints the program's headline "figure NAME VALUE UNIT" lines.

namespace bench {

// Heap allocations made by this program so far.
long long AllocationCount();

// Runs the benchmarks named on the command line (all by default), then `headlineFigures`.
int RunBenchmarks(int argc, char** argv, void (*headlineFigures)());

}  // namespace bench
