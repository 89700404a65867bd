// Cost of the frame loop itself: 10 000 objects with one Update component each.
// Counts heap allocations per frame in steady state, which should be zero.

#include <chrono>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "bench/common/bench_support.h"

#include "engine/core/engine.h"

namespace {

// Measures Runtime::Step over a world of rotating objects, once as a registered benchmark and once
// by hand for the printed figures. Both routes fill a fresh runtime through BuildWorld, which runs
// its warm-up steps before returning, so the cost and allocations of starting up stay out of the
// results. The hand-timed route is given to RunBenchmarks as a callback and reads the allocation
// counter on either side of its loop.
struct Spinner : engine::Behaviour {
    float degreesPerSecond = 90.0f;
    void Update() { transform().Rotate({0.0f, degreesPerSecond * time().deltaTime, 0.0f}); }
};

constexpr int kObjects = 10000;

void BuildWorld(engine::Runtime& runtime) {
    for (int i = 0; i < kObjects; ++i) {
        auto& object = runtime.CreateObject("Spinner");
        // Lays the objects out 100 to a row: object 1234 stands at x 34, z 12.
        object.transform().SetPosition(
            {static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100)});
        object.AddComponent<Spinner>();
    }
    for (int i = 0; i < 10; ++i) runtime.Step(1.0f / 60.0f);  // everything has started
}

void BM_FrameWith10kUpdates(benchmark::State& state) {
    engine::Runtime runtime;
    BuildWorld(runtime);
    for (auto _ : state) runtime.Step(1.0f / 60.0f);
    // The rate flag divides the updates by elapsed time and the invert flag turns that over,
    // leaving time per object update.
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(kObjects) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWith10kUpdates)->Unit(benchmark::kMicrosecond);

void ReportHeadlineFigures() {
    engine::Runtime runtime;
    BuildWorld(runtime);
    constexpr int kFrames = 600;
    const long long before = bench::AllocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) runtime.Step(1.0f / 60.0f);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const long long allocations = bench::AllocationCount() - before;
    // 600 frames in 0.6 s are 6e8 ns, which is 1e6 ns a frame and 100 ns an object.
    const double nsPerObject =
        std::chrono::duration<double, std::nano>(elapsed).count() / kFrames / kObjects;
    std::printf("figure update_cost_per_object %.2f ns\n", nsPerObject);
    std::printf("figure allocations_per_frame %.3f count\n",
                static_cast<double>(allocations) / kFrames);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures);
}
