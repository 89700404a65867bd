// How the City's frame grows with its crowd: N street characters walking their loops (the
// scene's own, and copies of them placed along the streets), or N policemen chasing the
// player's car round a loop of streets, from 50 to 3000; and 1000 street characters with 100
// chasing policemen at once. One full frame without drawing at 1/60 s. A cost per character
// that stays flat says that nothing a character does touches the whole crowd.
//
// Prints:
//   figure crowd_street_N_frame_median MILLISECONDS ms
//   figure crowd_street_N_per_character MICROSECONDS us   (frame minus the empty city, / N)
//   figure crowd_police_N_frame_median MILLISECONDS ms
//   figure crowd_police_N_per_policeman MICROSECONDS us
//   figure crowd_N_allocations_per_frame COUNT count   (for each run, street_N and police_N)
//   figure crowd_street_1000_police_100_frame_median MILLISECONDS ms
//   ratio crowd_street_per_character_3000_over_50 RATIO   (and the same for police)
// CROWD_BENCH_COUNTS=1000 (say) limits the runs to that count, and CROWD_BENCH_KIND=street
// (or police) to that kind, for profiling.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/game_runtime.h"
#include "bench/police/city_routes.h"
#include "engine/core/engine.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/rigidbody.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/characters/public_character.h"
#include "game/state/game_manager.h"

namespace {

using engine::Vector3;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmupFrames = 120;
constexpr int kMeasuredFrames = 300;
constexpr float kCarSpeed = 8.0f;  // [Units: m/s] faster than a running policeman

// The City with `streetCharacters` street characters and `police` policemen chasing the car.
struct CrowdCity {
    std::unique_ptr<engine::Runtime> runtime = bench::GameRuntime();
    engine::GameObject* car = nullptr;
    game::DoneLastPlayerSighting* sighting = nullptr;
    float clock = 0.0f;

    CrowdCity(int streetCharacters, int police) {
        engine::Runtime& rt = *runtime;
        // A log whose ring of lines is full reuses the oldest line's buffer (the characters'
        // sight writes a few lines every physics step): as in a long game (bench/city).
        rt.log.SetCapacity(1000);
        bench::LoadCity(rt);
        auto* manager = rt.Find("GameManager")->GetComponent<game::GameManager>();
        manager->maxSpawn = 0.0f;  // the bench places its own police
        std::vector<engine::GameObject*> people;
        for (const auto& object : rt.objects()) {
            if (!object->isTemplate() && object->GetComponent<game::PublicCharacter>())
                people.push_back(object.get());
        }
        rt.Step(kFrame);  // the navmesh comes with the first step
        engine::Navigation& nav = rt.Get<engine::Navigation>();
        // The scene's characters, then copies of them (each walking its original's loop from
        // a point of its own), or only as many of the scene's as are wanted.
        const int kept = std::min(streetCharacters, static_cast<int>(people.size()));
        for (size_t i = static_cast<size_t>(kept); i < people.size(); ++i) rt.Destroy(*people[i]);
        if (streetCharacters > kept && kept > 0) {
            const std::vector<Vector3> at = bench::StreetPoints(nav, streetCharacters - kept, 5107);
            for (size_t i = 0; i < at.size(); ++i)
                rt.Instantiate(*people[i % static_cast<size_t>(kept)], at[i],
                               engine::IdentityRotation());
        }
        car = rt.Find("Car1");
        car->GetComponent<engine::Rigidbody>()->isKinematic = true;
        car->tag = "Player";
        rt.statics<game::GameManager>().currentTarget = *car;
        sighting =
            rt.FindWithTag("LastPlayerSighting")->GetComponent<game::DoneLastPlayerSighting>();
        const engine::GameObject& policeman = *manager->policePrefab;
        for (const Vector3& at : bench::StreetPoints(nav, police, 1804))
            rt.Instantiate(policeman, at, engine::IdentityRotation());
        for (int i = 0; i < kWarmupFrames; ++i) Step();
    }
    void Step() {
        clock += kFrame;
        const Vector3 at = bench::CarLoopAt(clock, kCarSpeed);
        car->transform().SetPosition(at);
        sighting->position = at;
        runtime->Step(kFrame);
    }
};

bench::FrameFigures Measure(int streetCharacters, int police) {
    CrowdCity city(streetCharacters, police);
    return bench::MeasureFrames(kMeasuredFrames, [&] { city.Step(); });
}

void ReportHeadlineFigures() {
    std::vector<int> counts = {50, 1000, 3000};
    if (const char* only = std::getenv("CROWD_BENCH_COUNTS")) counts = {std::atoi(only)};
    const bench::FrameFigures empty = Measure(0, 0);
    std::printf("figure crowd_empty_frame_median %.3f ms\n", empty.median);
    std::printf("figure crowd_empty_allocations_per_frame %.2f count\n", empty.allocationsPerFrame);
    const char* onlyKind = std::getenv("CROWD_BENCH_KIND");
    for (const char* kind : {"street", "police"}) {
        const bool street = std::string(kind) == "street";
        if (onlyKind && std::string(onlyKind) != kind) continue;
        double first = 0.0, last = 0.0;
        for (int n : counts) {
            const bench::FrameFigures t = street ? Measure(n, 0) : Measure(0, n);
            const double each = (t.median - empty.median) * 1000.0 / n;
            std::printf("figure crowd_%s_%d_frame_median %.3f ms\n", kind, n, t.median);
            std::printf("figure crowd_%s_%d_per_%s %.2f us\n", kind, n,
                        street ? "character" : "policeman", each);
            std::printf("figure crowd_%s_%d_allocations_per_frame %.2f count\n", kind, n,
                        t.allocationsPerFrame);
            std::fflush(stdout);
            if (n == counts.front()) first = each;
            last = each;
        }
        if (counts.size() > 1 && first > 0.0) {
            std::printf("ratio crowd_%s_per_%s_%d_over_%d %.3f\n", kind,
                        street ? "character" : "policeman", counts.back(), counts.front(),
                        last / first);
        }
    }
    if (onlyKind) return;
    const bench::FrameFigures both = Measure(1000, 100);
    std::printf("figure crowd_street_1000_police_100_frame_median %.3f ms\n", both.median);
    std::printf("figure crowd_street_1000_police_100_allocations_per_frame %.2f count\n",
                both.allocationsPerFrame);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures);
}
