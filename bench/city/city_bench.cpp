// The City scene headless: loading it (read, check, build, awake), and the full frame (every
// step but drawing) with the player on foot and the eight police of a scene spawned.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/bench_support.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "game/register.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<engine::Runtime> MakeRuntime() {
    auto runtime = std::make_unique<engine::Runtime>();
    game::RegisterGameComponents(runtime->Get<engine::ComponentRegistry>());
    auto& assets = runtime->Get<engine::Assets>();
    assets.SetContentRoot(BACKSTREETS_CONTENT_DIR);
    std::string error;
    if (!assets.Install(error)) {
        std::fprintf(stderr, "content: %s\n", error.c_str());
        std::exit(1);
    }
    return runtime;
}

void LoadCity(engine::Runtime& runtime) {
    if (!runtime.scenes.LoadNow("City")) {
        std::fprintf(stderr, "the City scene did not load\n");
        std::exit(1);
    }
}

// A city a while into play: a short walk, then standing while the police arrive (the last of
// the eight comes at 36 s).
std::unique_ptr<engine::Runtime> CityInPlay() {
    auto runtime = MakeRuntime();
    LoadCity(*runtime);
    auto& input = runtime->Get<engine::Input>();
    input.SetVirtualAxis("Vertical", 1.0f);
    for (int i = 0; i < 180; ++i) runtime->Step(kFrame);
    input.SetVirtualAxis("Vertical", 0.0f);
    for (int i = 0; i < 37 * 60; ++i) runtime->Step(kFrame);
    return runtime;
}

void BM_CityLoad(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto runtime = MakeRuntime();
        state.ResumeTiming();
        LoadCity(*runtime);
        state.PauseTiming();
        runtime.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CityLoad)->Unit(benchmark::kMillisecond);

void BM_CityFrame(benchmark::State& state) {
    auto runtime = CityInPlay();
    for (auto _ : state) runtime->Step(kFrame);
    state.counters["objects"] = static_cast<double>(runtime->objects().size());
}
BENCHMARK(BM_CityFrame)->Unit(benchmark::kMicrosecond);

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return values[index];
}

void ReportHeadlineFigures() {
    std::vector<double> loads;
    for (int i = 0; i < 5; ++i) {
        auto runtime = MakeRuntime();
        const auto start = std::chrono::steady_clock::now();
        LoadCity(*runtime);
        loads.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("figure city_load %.2f ms\n", Percentile(loads, 0.5));

    auto runtime = CityInPlay();
    std::vector<double> frames;
    frames.reserve(1200);
    const long long allocationsBefore = bench::AllocationCount();
    for (int i = 0; i < 1200; ++i) {
        const auto start = std::chrono::steady_clock::now();
        runtime->Step(kFrame);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const long long allocations = bench::AllocationCount() - allocationsBefore;
    std::printf("figure city_frame_median %.3f ms\n", Percentile(frames, 0.5));
    std::printf("figure city_allocations_per_frame %.3f count\n", static_cast<double>(allocations) / 1200.0);
    std::printf("figure city_frame_p99 %.3f ms\n", Percentile(frames, 0.99));
    std::printf("figure city_objects %zu objects\n", runtime->objects().size());
}

}  // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures); }
