// Ten minutes of the City with its traffic, the player going round the town along its
// pavements (as fast as a car in town) so that cars are left behind and placed ahead the whole
// time. Prints the count of cars each minute, the fewest and most, the cars that stood still
// longer than a signal cycle with no reason they can name (an obstacle, a light, the player),
// the farthest any car strayed from its lanes, and the turnover.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench/common/bench_support.h"
#include "bench/common/game_runtime.h"
#include "engine/core/engine.h"
#include "engine/physics/rigidbody.h"
#include "game/traffic/traffic_manager.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A loop round the inner blocks, over the pavements 6.5 m from the streets' centre lines, high
// enough that the player put there each frame never lands on a car.
engine::Vector3 AlongTheLoop(float metres) {
    const float side = 140.0f, half = 70.0f + 6.5f, perimeter = 4.0f * side;
    float d = std::fmod(metres, perimeter);
    constexpr float y = 40.0f;
    if (d < side) return {-half + d, y, -half};
    d -= side;
    if (d < side) return {half, y, -half + d};
    d -= side;
    if (d < side) return {half - d, y, half};
    d -= side;
    return {-half, y, half - d};
}

float FromLanes(const game::LaneGraph& g, const engine::Vector3& p) {
    float best = 1e9f;
    for (const auto& piece : g.pieces) {
        for (int i = 0; i + 1 < piece.pointCount; ++i) {
            const engine::Vector3 a = g.points[size_t(piece.firstPoint + i)];
            const engine::Vector3 ab = g.points[size_t(piece.firstPoint + i + 1)] - a;
            const engine::Vector3 q(p.x, 0.0f, p.z);
            const float t = std::clamp(glm::dot(q - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
            best = std::min(best, glm::length(q - (a + ab * t)));
        }
    }
    return best;
}

void Soak() {
    auto runtime = bench::GameRuntime();
    bench::LoadCity(*runtime);
    runtime->Step(kFrame);
    auto* traffic = runtime->FindObjectOfType<game::TrafficManager>();
    engine::GameObject* player = runtime->Find("Player");
    if (!traffic || !player) {
        std::fprintf(stderr, "the City has no traffic or no player\n");
        std::exit(1);
    }
    // Carried, not falling: a body put back up there each frame would gather speed and, a step
    // at a time, go down through whatever stands below.
    if (auto* body = player->GetComponent<engine::Rigidbody>()) body->isKinematic = true;
    const float cycle = traffic->signalCycle();
    int fewest = 1 << 30, most = 0, stuckMost = 0;
    float strayed = 0.0f;
    const float speed = 11.0f;  // [Units: m/s] 40 km/h
    for (int frame = 0; frame < 10 * 60 * 60; ++frame) {
        player->transform().SetPosition(AlongTheLoop(speed * kFrame * float(frame)));
        runtime->Step(kFrame);
        if (frame < 60) continue;
        fewest = std::min(fewest, traffic->carsDriven());
        most = std::max(most, traffic->carsDriven());
        stuckMost = std::max(stuckMost, traffic->StuckCars(cycle));
        if (frame % 30 == 0) {
            for (const auto& d : traffic->drivers()) {
                const float off = FromLanes(*traffic->graph(), d->transform().position());
                if (off > 3.0f && std::getenv("SOAK_DEBUG"))
                    std::printf("frame %d: %s %.1f m off its lane at (%.0f %.1f %.0f), %s\n", frame,
                                d->gameObject().name.c_str(), off, d->transform().position().x,
                                d->transform().position().y, d->transform().position().z,
                                game::TrafficWaitName(d->waitReason()));
                strayed = std::max(strayed, off);
            }
        }
        if (frame % 3600 == 0)
            std::printf("minute %d: %d cars, %d stuck\n", frame / 3600, traffic->carsDriven(),
                        traffic->StuckCars(cycle));
    }
    std::printf("figure traffic_soak_cars_fewest %d cars\n", fewest);
    std::printf("figure traffic_soak_cars_most %d cars\n", most);
    std::printf("figure traffic_soak_stuck_cars_most %d cars\n", stuckMost);
    std::printf("figure traffic_soak_stuck_cars_end %d cars\n", traffic->StuckCars(cycle));
    std::printf("figure traffic_soak_farthest_from_lane %.2f m\n", strayed);
    std::printf("figure traffic_soak_placed %d cars\n", traffic->spawned());
    std::printf("figure traffic_soak_taken_away %d cars\n", traffic->removed());
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, Soak);
}
