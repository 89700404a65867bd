// Chasing police: N agents on a 400 m street grid re-plan a path to a moving target every
// 0.5 s (agent i on frames where (frame + i) % 30 == 0), walk it as kinematic capsules, and
// cast one sight ray each per frame from the head to the target's head. One physics step per
// 1/60 s frame. The same work as the peer engine's project in ../shared/peers/godot, so the
// two can run side by side (its run.sh calls `bench_chase N WARM FRAMES`): each request plans
// the whole path and its corners at once, as the peer's path query does, and the sight rays
// meet the other policemen's bodies, as the peer's rays meet the other agents.
// Build: the release preset; the program is build/release/bench/police/bench_chase.
//
//   bench_chase [--lighter] N WARM FRAMES   one run; prints
//     chase side=backstreets n=N frames=F median_ms=X p99_ms=Y mean_ms=Z ray_hit_fraction=H
//       mean_distance_to_target=D allocations_per_frame=A ray_ms_p50=R
//   bench_chase [--lighter]      100, 1000 and 2000 agents, three runs each; also prints
//     figure chase_N_frame MILLISECONDS ms   (median of the runs' medians)
//   --lighter: what the game's police do instead, less than the peer does: sight rays that
//     pass through characters' bodies and planning through the crowd's queue of requests
//     (printed as side=backstreets-lighter, figures chase_lighter_N_frame).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "engine/core/runtime.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/services/frame_services.h"
#include "game/state/layers.h"

namespace {

using engine::Vector3;

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kHead = 1.5f;
// What can block a policeman's sight: everything a ray meets by default, the other policemen
// included (as the peer's rays meet the other agents)...
constexpr int kSightLayers = engine::kDefaultRaycastLayers;
// ...or, in the lighter variant, everything but characters' bodies (the game's police).
constexpr int kLighterSightLayers =
    engine::kDefaultRaycastLayers & ~engine::LayerBit(game::kCharactersLayer);

Vector3 BuildingCenter(int i, int j, float height) {
    return {-200.0f + 40.0f * static_cast<float>(i) + 20.0f, height * 0.5f,
            -200.0f + 40.0f * static_cast<float>(j) + 20.0f};
}
float BuildingHeight(int i, int j) {
    return 8.0f + static_cast<float>((i * 7 + j * 3) % 5) * 4.0f;
}

// The target runs round the square street ring at x, z = +-80 at 6 m/s.
Vector3 TargetAt(float t) {
    const float s = std::fmod(t * 6.0f, 640.0f);
    const float side = std::fmod(s, 160.0f) - 80.0f;
    switch (static_cast<int>(s / 160.0f)) {
        case 0:
            return {side, 0.0f, -80.0f};
        case 1:
            return {80.0f, 0.0f, side};
        case 2:
            return {-side, 0.0f, 80.0f};
        default:
            return {-80.0f, 0.0f, -side};
    }
}

struct Streets {
    uint32_t seed = 12345;
    float Next() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    }
    Vector3 Start() {
        const float along = -195.0f + Next() * 390.0f;
        const float street = -200.0f +
                             40.0f * static_cast<float>(1 + static_cast<int>(Next() * 9.0f)) +
                             (Next() - 0.5f) * 6.0f;
        if (Next() < 0.5f) return {street, 0.0f, along};
        return {along, 0.0f, street};
    }
};

struct Result {
    double median = 0, raysMedian = 0, p99 = 0, mean = 0, hitFraction = 0, meanDistance = 0,
           allocationsPerFrame = 0;
};

class ChaseWorld {
public:
    ChaseWorld(int count, bool lighter) : lighter_(lighter) {
        engine::CreateFrameServices(runtime_);
        runtime_.time.fixedDeltaTime = kFrame;
        engine::NavGeometry geometry;
        geometry.AddGround(0.0f, 0.0f, 0.0f, 400.0f, 400.0f);
        AddBox("Ground", {0.0f, -0.5f, 0.0f}, {400.0f, 1.0f, 400.0f});
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                const float height = BuildingHeight(i, j);
                AddBox("Building", BuildingCenter(i, j, height), {28.0f, height, 28.0f});
                geometry.AddBox(BuildingCenter(i, j, height), {28.0f, height, 28.0f});
            }
        }
        engine::Navigation& navigation = runtime_.Get<engine::Navigation>();
        // A crowd with room for its agents: Detour's crowd passes over every slot of its
        // capacity at each step (4096 by default, a tenth of the frame at 100 agents).
        navigation.agentCapacity = count;
        // The streets in long polygons, as the peer's hand-made mesh has them.
        navigation.bakeSettings.edgeMaxLength = 0.0f;
        navigation.bakeSettings.tileSize = 256;
        navigation.Build(geometry);
        // The peer's path query finds the whole path at once.
        navigation.planWholePaths = !lighter;

        target_ = &runtime_.CreateObject("Target");
        AddCapsule(*target_);
        target_->transform().SetPosition(TargetAt(0.0f));

        Streets streets;
        for (int i = 0; i < count; ++i) {
            engine::GameObject& police = runtime_.CreateObject("Police");
            police.layer = game::kCharactersLayer;
            Vector3 start = streets.Start();
            navigation.SamplePosition(start, 2.0f, start);
            police.transform().SetPosition(start);
            AddCapsule(police);
            auto& agent = police.AddComponent<engine::NavMeshAgent>();
            // Each heads straight for its next corner, as the peer's agents do.
            agent.obstacleAvoidanceType = engine::ObstacleAvoidanceType::NoObstacleAvoidance;
            agents_.push_back(&agent);
        }
    }

    Result Run(int warm, int frames) {
        std::vector<double> times, rayTimes;
        times.reserve(static_cast<size_t>(frames));
        rayTimes.reserve(static_cast<size_t>(frames));
        long long rays = 0, blocked = 0, allocationsBefore = 0;
        engine::Physics& physics = runtime_.Get<engine::Physics>();
        engine::RaycastHit hit;
        const int sightLayers = lighter_ ? kLighterSightLayers : kSightLayers;
        for (int frame = 0; frame < warm + frames; ++frame) {
            if (frame == warm) allocationsBefore = bench::AllocationCount();
            const auto start = std::chrono::steady_clock::now();
            const Vector3 target = TargetAt(static_cast<float>(frame) / 60.0f);
            target_->transform().SetPosition(target);
            for (size_t i = 0; i < agents_.size(); ++i) {
                if ((frame + static_cast<int>(i)) % 30 == 0) agents_[i]->SetDestination(target);
            }
            runtime_.Step(kFrame);
            const auto raysStart = std::chrono::steady_clock::now();
            const Vector3 aim = target + Vector3(0.0f, kHead, 0.0f);
            for (engine::NavMeshAgent* agent : agents_) {
                const Vector3 head = agent->transform().position() + Vector3(0.0f, kHead, 0.0f);
                const Vector3 toAim = aim - head;
                const float length = glm::length(toAim);
                if (length < 0.5f) continue;
                const Vector3 direction = toAim / length;
                // From just outside its own capsule to the target's head: blocked unless the
                // first thing met is the target.
                if (frame >= warm) ++rays;
                if (physics.Raycast(head + direction * 0.45f, direction, hit, length - 0.45f + 0.5f,
                                    sightLayers) &&
                    hit.gameObject.get() != target_ && frame >= warm) {
                    ++blocked;
                }
            }
            const auto end = std::chrono::steady_clock::now();
            if (frame >= warm) {
                times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
                rayTimes.push_back(
                    std::chrono::duration<double, std::milli>(end - raysStart).count());
            }
        }
        Result result;
        result.allocationsPerFrame =
            static_cast<double>(bench::AllocationCount() - allocationsBefore) / std::max(1, frames);
        double total = 0;
        for (double t : times) total += t;
        result.mean = total / static_cast<double>(times.size());
        result.median = bench::Percentile(times, 0.5);
        result.raysMedian = bench::Percentile(rayTimes, 0.5);
        result.p99 = bench::Percentile(times, 0.99);
        result.hitFraction =
            static_cast<double>(blocked) / static_cast<double>(std::max(1LL, rays));
        const Vector3 target = target_->transform().position();
        double distance = 0;
        for (engine::NavMeshAgent* agent : agents_)
            distance += glm::length(agent->transform().position() - target);
        result.meanDistance = distance / static_cast<double>(std::max<size_t>(1, agents_.size()));
        return result;
    }

private:
    void AddBox(const char* name, const Vector3& center, const Vector3& size) {
        engine::GameObject& box = runtime_.CreateObject(name);
        box.transform().SetPosition(center);
        box.AddComponent<engine::BoxCollider>().size = size;
    }
    static void AddCapsule(engine::GameObject& object) {
        object.AddComponent<engine::Rigidbody>().isKinematic = true;
        auto& capsule = object.AddComponent<engine::CapsuleCollider>();
        capsule.radius = 0.4f;
        capsule.height = 1.8f;
        capsule.center = {0.0f, 0.95f, 0.0f};  // 5 cm above the ground
    }

    bool lighter_ = false;
    engine::Runtime runtime_;
    engine::GameObject* target_ = nullptr;
    std::vector<engine::NavMeshAgent*> agents_;
};

void Print(bool lighter, int n, int frames, const Result& r) {
    std::printf(
        "chase side=backstreets%s n=%d frames=%d median_ms=%.4f p99_ms=%.4f mean_ms=%.4f "
        "ray_hit_fraction=%.3f "
        "mean_distance_to_target=%.1f allocations_per_frame=%.2f ray_ms_p50=%.4f\n",
        lighter ? "-lighter" : "", n, frames, r.median, r.p99, r.mean, r.hitFraction,
        r.meanDistance, r.allocationsPerFrame, r.raysMedian);
    std::fflush(stdout);
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--lighter] [N WARM FRAMES]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool lighter = !args.empty() && args.front() == "--lighter";
    if (lighter) args.erase(args.begin());
    if (args.size() == 3) {
        const int n = std::atoi(args[0].c_str()), warm = std::atoi(args[1].c_str()),
                  frames = std::atoi(args[2].c_str());
        if (n < 1 || warm < 0 || frames < 1) return Usage(argv[0]);
        ChaseWorld world(n, lighter);
        Print(lighter, n, frames, world.Run(warm, frames));
        return 0;
    }
    if (!args.empty()) return Usage(argv[0]);
    for (int n : {100, 1000, 2000}) {
        std::vector<double> medians;
        for (int round = 0; round < 3; ++round) {
            ChaseWorld world(n, lighter);
            const Result result = world.Run(60, 600);
            Print(lighter, n, 600, result);
            medians.push_back(result.median);
        }
        std::sort(medians.begin(), medians.end());
        std::printf("figure chase_%s%d_frame %.4f ms\n", lighter ? "lighter_" : "", n, medians[1]);
    }
    return 0;
}
