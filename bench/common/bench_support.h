#pragma once
// What every benchmark program shares: a count of heap allocations (malloc, calloc, realloc,
// the aligned forms and operator new are replaced by counting ones), and a main that runs
// the registered benchmarks and then prints the program's headline "figure NAME VALUE UNIT" lines.

#include <chrono>
#include <vector>

namespace bench {

// Heap allocations made by this program so far.
long long AllocationCount();

// The value at `fraction` of the values in order (0.5: the median, 0.99: the 99th percentile).
double Percentile(std::vector<double> values, double fraction);

struct FrameFigures {
    double median = 0.0;  // [Units: ms]
    double p99 = 0.0;     // [Units: ms]
    double allocationsPerFrame = 0.0;
};

// Times `frames` calls of `step` and counts the allocations they make.
template <class Step>
FrameFigures MeasureFrames(int frames, Step step) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(frames));
    const long long before = AllocationCount();
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // Counted before the percentiles, whose copies of the times would count too.
    const double allocations = static_cast<double>(AllocationCount() - before) / frames;
    return {Percentile(times, 0.5), Percentile(times, 0.99), allocations};
}

// Runs the benchmarks named on the command line (all by default), then `headlineFigures`.
int RunBenchmarks(int argc, char** argv, void (*headlineFigures)());

}  // namespace bench
