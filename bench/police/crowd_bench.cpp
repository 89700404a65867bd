// How the City's frame grows with its crowd: N street characters walking loops of their own,
// or N policemen chasing the player's car round a loop of streets, from 50 to 3000; and 1000
// street characters with 100 chasing policemen at once. One full frame without drawing at
// 1/60 s. A cost per character that stays flat says that nothing a character does touches the
// whole crowd.
//
// The street characters are copies of the scene's (pedestrians, soldiers and snipers in turn;
// the scene's own are removed) at one density whatever their number: each walks a loop of its
// own (4 m up and down its own stretch of street), at one character per 6 m of a lane, in
// seven lanes across the street, one stretch of street between two crossings after another
// (in a fixed shuffled order) until there are enough; at 3000 they fill most of the City. None
// is put within 20 m of where the car drives during the run (12 m of sight and some walking):
// how many of them would see it, and soldiers shoot at it, would depend on which stretches a
// count happened to take. The cost per character then says what one character costs, not how
// crowded the streets get.
// CROWD_BENCH_PACKED=1 measures as before instead: the scene's characters and copies of them,
// each copy walking its original's loop, so that all of them crowd onto the scene characters'
// few loops (one per 1.4 m of street at 3000, converging on the same patrol points), and
// Detour's neighbour search, separation and avoidance grow with the density.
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
// (or police) to that kind, for profiling. Packed runs print their figures as crowd_packed_...

#include <algorithm>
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

// A copy's own loop: where it starts and the two ends of its stretch of street.
struct OwnLoop {
    Vector3 start, from, to;
};

// Loops at one density: seven lanes 2.2 m apart across each 16 m street, one loop per 6 m of
// a lane, on the 60 stretches of street between crossings in a fixed shuffled order (3780
// places, less those off the navmesh or within `clearance` of a point of `keepClear`); the
// first `count` of them.
std::vector<OwnLoop> LoopsAtOneDensity(const engine::Navigation& nav, int count,
                                       const std::vector<Vector3>& keepClear, float clearance) {
    const float lines[] = {-175, -105, -35, 35, 105, 175};
    constexpr float kCrossingHalf = 8.0f;  // [Units: m] half a street's width
    constexpr float kLoopSpacing = 6.0f, kLoopHalf = 2.0f, kLaneSpacing = 2.2f;
    struct Stretch {
        bool alongX;
        float line, begin;
    };
    std::vector<Stretch> stretches;
    for (int alongX = 0; alongX < 2; ++alongX)
        for (float line : lines)
            for (int gap = 0; gap < 5; ++gap)
                stretches.push_back({alongX == 1, line, lines[gap] + kCrossingHalf});
    uint32_t seed = 2207;
    for (size_t i = stretches.size(); i > 1; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(stretches[i - 1], stretches[(seed >> 8) % i]);
    }
    const float stretchLength = 70.0f - 2.0f * kCrossingHalf;
    const int perLane = static_cast<int>(stretchLength / kLoopSpacing);
    std::vector<OwnLoop> loops;
    for (const Stretch& stretch : stretches) {
        for (int lane = -3; lane <= 3; ++lane) {
            for (int k = 0; k < perLane; ++k) {
                if (static_cast<int>(loops.size()) == count) return loops;
                const float across = stretch.line + static_cast<float>(lane) * kLaneSpacing;
                const float along = stretch.begin + kLoopSpacing * (static_cast<float>(k) + 0.5f);
                auto at = [&](float a) {
                    return stretch.alongX ? Vector3(a, 0.0f, across) : Vector3(across, 0.0f, a);
                };
                const bool clear = std::none_of(
                    keepClear.begin(), keepClear.end(),
                    [&](const Vector3& p) { return engine::Distance(p, at(along)) < clearance; });
                if (!clear) continue;
                OwnLoop loop;
                if (nav.SamplePosition(at(along), 0.5f, loop.start) &&
                    nav.SamplePosition(at(along - kLoopHalf), 0.5f, loop.from) &&
                    nav.SamplePosition(at(along + kLoopHalf), 0.5f, loop.to))
                    loops.push_back(loop);
            }
        }
    }
    std::fprintf(stderr, "bench_crowd: only %zu loops of their own fit the City\n", loops.size());
    std::exit(1);
}

// The City with `streetCharacters` street characters and `police` policemen chasing the car.
struct CrowdCity {
    std::unique_ptr<engine::Runtime> runtime = bench::GameRuntime();
    engine::GameObject* car = nullptr;
    game::DoneLastPlayerSighting* sighting = nullptr;
    float clock = 0.0f;

    CrowdCity(int streetCharacters, int police, bool packed) {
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
        if (packed) {
            // The scene's characters, then copies of them, each from a point of its own on the
            // streets walking its original's loop, or only as many of the scene's as are wanted.
            const int kept = std::min(streetCharacters, static_cast<int>(people.size()));
            for (size_t i = static_cast<size_t>(kept); i < people.size(); ++i)
                rt.Destroy(*people[i]);
            const int copies = streetCharacters - kept;
            const std::vector<Vector3> at =
                bench::StreetPoints(nav, copies > 0 && kept > 0 ? copies : 0, 5107);
            for (size_t i = 0; i < at.size(); ++i)
                rt.Instantiate(*people[i % static_cast<size_t>(kept)], at[i],
                               engine::IdentityRotation());
        } else {
            // Copies of the scene's characters in turn (pedestrians, soldiers, snipers), each
            // on a loop of its own; the scene's own, on their long loops round the blocks, go.
            std::vector<Vector3> carPath;  // every metre the car drives in the run
            const float runSeconds = static_cast<float>(kWarmupFrames + kMeasuredFrames) * kFrame;
            for (float t = 0.0f; t <= runSeconds; t += 1.0f / kCarSpeed)
                carPath.push_back(bench::CarLoopAt(t, kCarSpeed));
            const std::vector<OwnLoop> loops =
                LoopsAtOneDensity(nav, streetCharacters, carPath, 20.0f);
            for (size_t i = 0; i < loops.size(); ++i) {
                engine::GameObject& copy = rt.Instantiate(
                    *people[i % people.size()], loops[i].start, engine::IdentityRotation());
                engine::GameObject& from = rt.CreateObject("CrowdLoopFrom");
                from.transform().SetPosition(loops[i].from);
                engine::GameObject& to = rt.CreateObject("CrowdLoopTo");
                to.transform().SetPosition(loops[i].to);
                copy.GetComponent<game::PublicCharacter>()->points = {
                    engine::Ref<engine::GameObject>(from), engine::Ref<engine::GameObject>(to)};
            }
            for (engine::GameObject* original : people) rt.Destroy(*original);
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

bool Packed() {
    const char* packed = std::getenv("CROWD_BENCH_PACKED");
    return packed && std::string(packed) == "1";
}

bench::FrameFigures Measure(int streetCharacters, int police) {
    CrowdCity city(streetCharacters, police, Packed());
    return bench::MeasureFrames(kMeasuredFrames, [&] { city.Step(); });
}

void ReportHeadlineFigures() {
    std::vector<int> counts = {50, 1000, 3000};
    if (const char* only = std::getenv("CROWD_BENCH_COUNTS")) counts = {std::atoi(only)};
    // Packed runs have names of their own, so that the two are never compared as one figure.
    const std::string crowd = Packed() ? "crowd_packed" : "crowd";
    const char* c = crowd.c_str();
    const bench::FrameFigures empty = Measure(0, 0);
    std::printf("figure %s_empty_frame_median %.3f ms\n", c, empty.median);
    std::printf("figure %s_empty_allocations_per_frame %.2f count\n", c, empty.allocationsPerFrame);
    const char* onlyKind = std::getenv("CROWD_BENCH_KIND");
    for (const char* kind : {"street", "police"}) {
        const bool street = std::string(kind) == "street";
        if (onlyKind && std::string(onlyKind) != kind) continue;
        double first = 0.0, last = 0.0;
        for (int n : counts) {
            const bench::FrameFigures t = street ? Measure(n, 0) : Measure(0, n);
            const double each = (t.median - empty.median) * 1000.0 / n;
            std::printf("figure %s_%s_%d_frame_median %.3f ms\n", c, kind, n, t.median);
            std::printf("figure %s_%s_%d_per_%s %.2f us\n", c, kind, n,
                        street ? "character" : "policeman", each);
            std::printf("figure %s_%s_%d_allocations_per_frame %.2f count\n", c, kind, n,
                        t.allocationsPerFrame);
            std::fflush(stdout);
            if (n == counts.front()) first = each;
            last = each;
        }
        if (counts.size() > 1 && first > 0.0) {
            std::printf("ratio %s_%s_per_%s_%d_over_%d %.3f\n", c, kind,
                        street ? "character" : "policeman", counts.back(), counts.front(),
                        last / first);
        }
    }
    if (onlyKind) return;
    const bench::FrameFigures both = Measure(1000, 100);
    std::printf("figure %s_street_1000_police_100_frame_median %.3f ms\n", c, both.median);
    std::printf("figure %s_street_1000_police_100_allocations_per_frame %.2f count\n", c,
                both.allocationsPerFrame);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures);
}
