// The City scene headless: loading it (read, check, build, awake), and the full frame (every
// step but drawing) with the player on foot, every street character walking or watching and
// the eight police of a scene spawned; then the same frame without the street characters.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/bench_support.h"
#include "bench/common/game_runtime.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/storage/settings.h"
#include "game/characters/public_character.h"
#include "game/register.h"
#include "game/traffic/traffic_manager.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

using bench::LoadCity;

std::unique_ptr<engine::Runtime> MakeRuntime() {
    return bench::GameRuntime();
}

// A city a while into play: a short walk, then standing while the police arrive (the last of
// the eight comes at 36 s). `trafficCars` below 0 keeps the scene's own count.
std::unique_ptr<engine::Runtime> CityInPlay(int trafficCars = -1) {
    auto runtime = MakeRuntime();
    if (trafficCars >= 0)
        runtime->Get<engine::Settings>().SetInt(game::TrafficManager::kCarsSetting, trafficCars);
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

bench::FrameFigures MeasureFrames(engine::Runtime& runtime, int count) {
    return bench::MeasureFrames(
        count, [&] { runtime.Step(kFrame); }, [&] { return bench::TrafficCarsPlaced(runtime); });
}

// Every allocation of a steady frame comes from the traffic placing a car (a new instance of a
// car template; Bullet's blocks come from its free lists once they are warm): the frames placing
// a car are counted, and the allocations of the others told apart.
void PrintTrafficSplit(const char* name, const bench::FrameFigures& figures) {
    std::printf("figure %s_frames_placing_traffic_cars %d frames\n", name, figures.eventFrames);
    std::printf("figure %s_allocations_per_frame_placing_no_car %.3f count\n", name,
                figures.allocationsPerOtherFrame);
}

// Pedestrians, soldiers and snipers: the roots that carry a PublicCharacter.
std::vector<engine::GameObject*> StreetCharacters(engine::Runtime& runtime) {
    std::vector<engine::GameObject*> found;
    for (const auto& object : runtime.objects()) {
        if (!object->isTemplate() && !object->destroyRequested() &&
            object->GetComponent<game::PublicCharacter>())
            found.push_back(object.get());
    }
    return found;
}

void ReportHeadlineFigures() {
    std::vector<double> loads;
    for (int i = 0; i < 5; ++i) {
        auto runtime = MakeRuntime();
        const auto start = std::chrono::steady_clock::now();
        LoadCity(*runtime);
        loads.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::printf("figure city_load %.2f ms\n", bench::Percentile(loads, 0.5));

    // The city in play: every street character walking its loop (those near the player
    // watching him), the eight police chasing.
    auto runtime = CityInPlay();
    const bench::FrameFigures play = MeasureFrames(*runtime, 1200);
    std::printf("figure city_frame_median %.3f ms\n", play.median);
    std::printf("figure city_allocations_per_frame %.3f count\n", play.allocationsPerFrame);
    PrintTrafficSplit("city", play);
    std::printf("figure city_frame_p99 %.3f ms\n", play.p99);
    std::printf("figure city_objects %zu objects\n", runtime->objects().size());
    std::printf("figure city_street_characters %zu characters\n",
                StreetCharacters(*runtime).size());
    std::printf("figure city_police %zu officers\n",
                runtime->FindGameObjectsWithTag("Police").size());
    size_t inRange = 0, inSight = 0;
    for (engine::GameObject* person : StreetCharacters(*runtime)) {
        const auto* character = person->GetComponent<game::PublicCharacter>();
        inRange += character->playerInRange ? 1 : 0;
        inSight += character->playerInRange && character->playerInSight ? 1 : 0;
    }
    std::printf("figure city_street_characters_player_in_range %zu characters\n", inRange);
    std::printf("figure city_street_characters_player_in_sight %zu characters\n", inSight);

    // A long game: once the log's ring of lines is full, a new line reuses the oldest one's
    // buffer (the characters' sight writes a few lines every physics step).
    runtime->log.SetCapacity(1000);
    for (int i = 0; i < 600; ++i) runtime->Step(kFrame);
    const bench::FrameFigures longPlay = MeasureFrames(*runtime, 1200);
    std::printf("figure city_allocations_per_frame_log_full %.3f count\n",
                longPlay.allocationsPerFrame);
    PrintTrafficSplit("city_log_full", longPlay);

    // What the traffic costs: the same city with none, with the scene's 24 cars, with 200.
    double withoutTraffic = 0.0;
    for (const int cars : {0, 24, 200}) {
        auto city = CityInPlay(cars);
        const bench::FrameFigures traffic = MeasureFrames(*city, 1200);
        const auto* manager = city->FindObjectOfType<game::TrafficManager>();
        if (cars == 0) withoutTraffic = traffic.median;
        std::printf("figure city_frame_traffic_%d_median %.3f ms\n", cars, traffic.median);
        std::printf("figure city_frame_traffic_%d_p99 %.3f ms\n", cars, traffic.p99);
        std::printf("figure city_traffic_%d_allocations_per_frame %.3f count\n", cars,
                    traffic.allocationsPerFrame);
        const std::string name = "city_traffic_" + std::to_string(cars);
        PrintTrafficSplit(name.c_str(), traffic);
        std::printf("figure city_traffic_%d_cars_driven %d cars\n", cars,
                    manager ? manager->carsDriven() : 0);
        if (cars > 0)
            std::printf("figure city_traffic_%d_cost_median %.3f ms\n", cars,
                        traffic.median - withoutTraffic);
    }

    // The same city without its street characters: what they cost.
    for (engine::GameObject* person : StreetCharacters(*runtime)) runtime->Destroy(*person);
    for (int i = 0; i < 60; ++i) runtime->Step(kFrame);
    const bench::FrameFigures empty = MeasureFrames(*runtime, 1200);
    std::printf("figure city_frame_without_street_characters_median %.3f ms\n", empty.median);
    std::printf("figure city_street_characters_cost_median %.3f ms\n", play.median - empty.median);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures);
}
