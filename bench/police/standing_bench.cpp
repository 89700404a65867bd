// The City (without its street characters) with N policemen of the Police template standing
// still: placed on the navmesh along the streets, with no patrol route (so no destination) and
// nobody in sight (the player stands far from all of them). One full frame without drawing at
// 1/60 s; what a policeman costs when he does nothing.
//
// Prints:
//   figure police_standing_N_frame_median MILLISECONDS ms
//   figure police_standing_N_frame_p99 MILLISECONDS ms
//   figure police_standing_N_allocations_per_frame COUNT count
//   figure police_standing_N_frames_placing_traffic_cars COUNT frames
//   figure police_standing_N_allocations_per_frame_placing_no_car COUNT count
//   figure police_standing_N_per_policeman MICROSECONDS us   (frame minus the empty city, / N)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/bench_support.h"
#include "bench/common/game_runtime.h"
#include "bench/police/city_routes.h"
#include "engine/core/engine.h"
#include "engine/navigation/navigation.h"
#include "game/characters/public_character.h"
#include "game/state/game_manager.h"

namespace {

using engine::Vector3;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmupFrames = 120;
// Nobody stands within this of the player: beyond the sight sphere's 20 m and its centre's
// 1 m lift, with a margin.
constexpr float kClearOfPlayer = 30.0f;

// Where the police stand: spread along the street centre lines, clear of the player.
std::vector<Vector3> StandingPoints(engine::Navigation& nav, const Vector3& player, int count) {
    return bench::StreetPoints(nav, count, 2412, &player, kClearOfPlayer);
}

// The City with `count` standing policemen, warmed up.
struct StandingPolice {
    std::unique_ptr<engine::Runtime> runtime = bench::GameRuntime();

    explicit StandingPolice(int count) {
        engine::Runtime& rt = *runtime;
        bench::LoadCity(rt);
        auto* manager = rt.Find("GameManager")->GetComponent<game::GameManager>();
        manager->maxSpawn = 0.0f;  // the bench places its own police
        for (const auto& object : rt.objects()) {
            if (!object->isTemplate() && object->GetComponent<game::PublicCharacter>())
                rt.Destroy(*object);
        }
        // Without a patrol route a policeman stands where he is until he has a lead.
        if (engine::GameObject* route = rt.Find("PoliceWayPoints1")) rt.Destroy(*route);
        rt.Step(kFrame);  // the navmesh comes with the first step
        const Vector3 player = rt.Find("Player")->transform().position();
        const engine::GameObject& police = *manager->policePrefab;
        for (const Vector3& at : StandingPoints(rt.Get<engine::Navigation>(), player, count))
            rt.Instantiate(police, at, engine::IdentityRotation());
        for (int i = 0; i < kWarmupFrames; ++i) rt.Step(kFrame);
    }
    void Step() { runtime->Step(kFrame); }
};

void BM_StandingPoliceFrame(benchmark::State& state) {
    StandingPolice city(static_cast<int>(state.range(0)));
    for (auto _ : state) city.Step();
}
BENCHMARK(BM_StandingPoliceFrame)
    ->Arg(0)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

void ReportHeadlineFigures() {
    // STANDING_POLICE_COUNTS=1000 (say) limits the headline runs to that count, for profiling.
    std::vector<int> counts = {0, 100, 1000};
    if (const char* only = std::getenv("STANDING_POLICE_COUNTS")) counts = {std::atoi(only)};
    double empty = -1.0;
    for (int n : counts) {
        StandingPolice city(n);
        const bench::FrameFigures t = bench::MeasureFrames(
            600, [&] { city.Step(); }, [&] { return bench::TrafficCarsPlaced(*city.runtime); });
        std::printf("figure police_standing_%d_frame_median %.3f ms\n", n, t.median);
        std::printf("figure police_standing_%d_frame_p99 %.3f ms\n", n, t.p99);
        std::printf("figure police_standing_%d_allocations_per_frame %.2f count\n", n,
                    t.allocationsPerFrame);
        // What allocates is the traffic placing a car (a new instance); the other frames apart.
        std::printf("figure police_standing_%d_frames_placing_traffic_cars %d frames\n", n,
                    t.eventFrames);
        std::printf("figure police_standing_%d_allocations_per_frame_placing_no_car %.2f count\n",
                    n, t.allocationsPerOtherFrame);
        if (n == 0) empty = t.median;
        if (n > 0 && empty >= 0.0) {
            std::printf("figure police_standing_%d_per_policeman %.2f us\n", n,
                        (t.median - empty) * 1000.0 / n);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures);
}
