#pragma once
// What every benchmark program shares: a count of heap allocations (malloc, calloc, realloc,
// the aligned forms and operator new are replaced by counting ones), and a main that runs
// the registered benchmarks and then prints the program's headline "figure NAME VALUE UNIT" lines.

#include <chrono>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace bench {

// Heap allocations made by this program so far.
long long AllocationCount();

// With BENCH_ALLOCATION_STACKS set, the allocations between the two are traced and their call
// stacks printed to standard error by the second (else both do nothing).
void BeginAllocationTrace();
void EndAllocationTrace(int frames);

// The value at `fraction` of the values in order (0.5: the median, 0.99: the 99th percentile).
double Percentile(std::vector<double> values, double fraction);

struct FrameFigures {
    double median = 0.0;  // [Units: ms]
    double p99 = 0.0;     // [Units: ms]
    double allocationsPerFrame = 0.0;
    // With a count of events (see MeasureFrames): the frames in which it rose, and the
    // allocations per frame of the others.
    int eventFrames = 0;
    double allocationsPerOtherFrame = 0.0;
};

// Times `frames` calls of `step` and counts the allocations they make. `events`, when given,
// returns a count that rises with something known to allocate (the traffic placing a car): the
// allocations of the frames in which it rose are told apart.
template <class Step, class Events = std::nullptr_t>
FrameFigures MeasureFrames(int frames, Step step, Events events = nullptr) {
    std::vector<double> times;
    times.reserve(static_cast<size_t>(frames));
    BeginAllocationTrace();
    const long long before = AllocationCount();
    constexpr bool kCounted = !std::is_same_v<Events, std::nullptr_t>;
    auto eventCount = [&]() -> long long {
        if constexpr (kCounted)
            return events();
        else
            return 0;
    };
    long long inEventFrames = 0;
    int eventFrames = 0;
    for (int i = 0; i < frames; ++i) {
        const long long allocationsBefore = AllocationCount();
        const long long eventsBefore = eventCount();
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (kCounted && eventCount() != eventsBefore) {
            ++eventFrames;
            inEventFrames += AllocationCount() - allocationsBefore;
        }
    }
    // Counted before the percentiles, whose copies of the times would count too.
    const long long made = AllocationCount() - before;
    const double allocations = static_cast<double>(made) / frames;
    EndAllocationTrace(frames);
    FrameFigures figures{Percentile(times, 0.5), Percentile(times, 0.99), allocations};
    figures.eventFrames = eventFrames;
    if (frames > eventFrames)
        figures.allocationsPerOtherFrame =
            static_cast<double>(made - inEventFrames) / (frames - eventFrames);
    return figures;
}

// Runs the benchmarks named on the command line (all by default), then `headlineFigures`.
int RunBenchmarks(int argc, char** argv, void (*headlineFigures)());

}  // namespace bench
