// Ray casts against 500 static boxes and the step of 1 000 dynamic bodies, each done through
// the engine and with Bullet directly on the same world, in the same run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include "bench/common/bench_support.h"

#include "engine/core/engine.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/services/frame_services.h"

namespace {

using engine::Vector3;

// Puts the same ray casts and the same falling crates through the engine's components and through
// Bullet's own classes, then prints the cost of each side and their ratio. Both sides take
// positions, sizes and rays from shared functions, so a change to a layout reaches both. The
// registered benchmarks time one side each, while ReportHeadlineFigures alternates the sides and
// also measures how closely their results agree. Worlds are built outside the timed loops.
constexpr int kStaticBoxes = 500;
constexpr int kDynamicBodies = 1000;
constexpr int kRays = 1024;
constexpr int kSteps = 300;  // a fixed count: both worlds must go through the same states

// The static boxes: a 25 x 20 grid of 2 m boxes with 2 m gaps, of varied heights.
Vector3 StaticBoxPosition(int i) {
    // Box 37 is column 12 of row 1, so it stands at x 48, z 4.
    return {4.0f * static_cast<float>(i % 25), 0.0f, 4.0f * static_cast<float>(i / 25)};
}
Vector3 StaticBoxSize(int i) {
    // Heights run from 1 to 7 m. The boxes are centred on y 0, so the tallest reaches 3.5 m above
    // it, and rays starting higher can pass over.
    return {2.0f, 1.0f + static_cast<float>(i % 7), 2.0f};
}

struct Ray {
    Vector3 origin, direction;
};
// The fixed seed gives the same rays on each call, so separate benchmarks and both sides cast an
// identical list.
std::vector<Ray> MakeRays() {
    std::vector<Ray> rays;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and
        // stays below 1.
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < kRays; ++i) {
        // Elements in braces are evaluated left to right, which fixes the order of the next()
        // calls. With parentheses the compiler could choose the order and the rays could differ
        // between builds.
        const Vector3 origin{next() * 100.0f, 1.0f + next() * 6.0f, next() * 80.0f};
        // Rays run level or slightly downward. The direction is not unit length.
        const Vector3 direction{next() * 2.0f - 1.0f, -0.2f * next(), next() * 2.0f - 1.0f};
        rays.push_back({origin, direction});
    }
    return rays;
}

// Bodies: a 10 x 10 x 10 block of 1 m boxes over a ground box, dropped onto it.
Vector3 BodyPosition(int i) {
    // Body 234 is column 4, row 3, layer 2, so it starts at x 6, y 4, z 4.5. The lowest layer has
    // its centres at y 1, leaving half a metre to fall, and neighbours start half a metre apart.
    return {1.5f * static_cast<float>(i % 10), 1.0f + 1.5f * static_cast<float>(i / 100),
            1.5f * static_cast<float>((i / 10) % 10)};
}

struct EngineRays {
    // Must stay declared before the two references, which are initialised from it in declaration
    // order.
    std::unique_ptr<engine::Runtime> owned = engine::NewRuntime();
    engine::Runtime& runtime = *owned;
    engine::Physics& physics = runtime.Get<engine::Physics>();
    EngineRays() {
        for (int i = 0; i < kStaticBoxes; ++i) {
            auto& box = runtime.CreateObject("Box");
            box.transform().SetPosition(StaticBoxPosition(i));
            box.AddComponent<engine::BoxCollider>().size = StaticBoxSize(i);
        }
        runtime.Step(0.02f);
    }
};

// Member order matters here: the world keeps pointers to the configuration, dispatcher, broadphase
// and solver, so they are declared before it and destroyed after it. The shapes are declared
// before the objects that point at them for the same reason.
struct RawWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    RawWorld() { world.setGravity(btVector3(0, -9.81f, 0)); }
    // The world does not own what was added to it, so each object is taken out before the vectors
    // free it. The upcast gives null for the plain collision objects made by AddStatic, which
    // picks the matching removal call.
    ~RawWorld() {
        for (auto& object : objects) {
            if (auto* body = btRigidBody::upcast(object.get()))
                world.removeRigidBody(body);
            else
                world.removeCollisionObject(object.get());
        }
    }
    void AddStatic(const Vector3& position, const Vector3& size) {
        // Bullet boxes take half extents: a size of 2 x 3 x 2 becomes 1 x 1.5 x 1.
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(size.x, size.y, size.z) * 0.5f));
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shapes.back().get());
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                              btVector3(position.x, position.y, position.z)));
        // The mask leaves out the static group, so static boxes form no pairs with each other,
        // while bodies and rays still meet them.
        world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        objects.push_back(std::move(object));
    }
    void AddBody(const Vector3& position) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
        btVector3 inertia;
        shapes.back()->calculateLocalInertia(1.0f, inertia);
        // There is no motion state, so the start pose is set in the info and the current pose is
        // read from the body itself.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shapes.back().get(), inertia);
        info.m_startWorldTransform.setOrigin(btVector3(position.x, position.y, position.z));
        auto body = std::make_unique<btRigidBody>(info);
        world.addRigidBody(body.get());
        objects.push_back(std::move(body));
    }
};

struct RawRays : RawWorld {
    RawRays() {
        for (int i = 0; i < kStaticBoxes; ++i) AddStatic(StaticBoxPosition(i), StaticBoxSize(i));
    }
    // Bullet casts between two points, so the direction is normalised and stretched to 100 m, the
    // same reach the engine calls are given. On a miss the callback writes no hit point, so point
    // has meaning only when this returns true.
    bool Cast(const Ray& ray, btVector3& point) {
        const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
        const Vector3 end = ray.origin + glm::normalize(ray.direction) * 100.0f;
        const btVector3 to(end.x, end.y, end.z);
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        world.rayTest(from, to, callback);
        point = callback.m_hitPointWorld;
        return callback.hasHit();
    }
};

struct EngineBodies {
    std::unique_ptr<engine::Runtime> owned = engine::NewRuntime();
    engine::Runtime& runtime = *owned;
    // In creation order, so that index i is the same crate as BodyPosition(i) and can be paired
    // with the raw world's body.
    std::vector<engine::GameObject*> bodies;
    EngineBodies() {
        auto& ground = runtime.CreateObject("Ground");
        // A ground 1 m thick centred at -0.5 has its top at y 0.
        ground.transform().SetPosition({7, -0.5f, 7});
        ground.AddComponent<engine::BoxCollider>().size = {60, 1, 60};
        for (int i = 0; i < kDynamicBodies; ++i) {
            auto& box = runtime.CreateObject("Crate");
            box.transform().SetPosition(BodyPosition(i));
            box.AddComponent<engine::BoxCollider>();
            // Matches the raw bodies, whose construction info keeps Bullet's default of no angular
            // damping.
            box.AddComponent<engine::Rigidbody>().angularDrag = 0.0f;
            bodies.push_back(&box);
        }
        Step();  // the bodies enter the world: building them is not part of a step's cost
    }
    void Step() { runtime.Step(0.02f); }
};

struct RawBodies : RawWorld {
    RawBodies() {
        // The ground goes in first and takes index 0 of objects, so crate i is at i + 1. The pose
        // comparison relies on this.
        AddStatic({7, -0.5f, 7}, {60, 1, 60});
        for (int i = 0; i < kDynamicBodies; ++i) AddBody(BodyPosition(i));
        // Matches the one step EngineBodies takes in its constructor, so both sides start from the
        // same step count.
        Step();
    }
    // With zero substeps allowed, Bullet advances by exactly the given 0.02 s in one step, without
    // accumulating or interpolating time.
    void Step() { world.stepSimulation(0.02f, 0, 0.02f); }
};

void BM_EngineRaycast(benchmark::State& state) {
    EngineRays world;
    const auto rays = MakeRays();
    size_t i = 0;
    engine::RaycastHit hit;
    for (auto _ : state) {
        const Ray& ray = rays[i++ % rays.size()];
        benchmark::DoNotOptimize(world.physics.Raycast(ray.origin, ray.direction, hit, 100.0f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineRaycast);

void BM_BulletRaycast(benchmark::State& state) {
    RawRays world;
    const auto rays = MakeRays();
    size_t i = 0;
    btVector3 point;
    for (auto _ : state) benchmark::DoNotOptimize(world.Cast(rays[i++ % rays.size()], point));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BulletRaycast);

void BM_EngineStep1000Bodies(benchmark::State& state) {
    EngineBodies world;
    for (auto _ : state) world.Step();
}
BENCHMARK(BM_EngineStep1000Bodies)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

void BM_BulletStep1000Bodies(benchmark::State& state) {
    RawBodies world;
    for (auto _ : state) world.Step();
}
BENCHMARK(BM_BulletStep1000Bodies)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

template <class F>
double SecondsOf(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of several rounds, alternating the two sides, so that a noisy moment hits neither.
void ReportHeadlineFigures() {
    const auto rays = MakeRays();
    constexpr int kRounds = 5;
    constexpr int kCastsPerRound = 200000;
    {
        EngineRays ours;
        RawRays raw;
        // Both must see the same world.
        int mismatches = 0;
        // A hit on one side only counts as a mismatch. The points are compared only when both
        // sides hit, since the raw point is not set otherwise.
        for (const Ray& ray : rays) {
            engine::RaycastHit hit;
            btVector3 point;
            const bool a = ours.physics.Raycast(ray.origin, ray.direction, hit, 100.0f);
            const bool b = raw.Cast(ray, point);
            // The two rays differ in their last bits, which moves a hit by a few millimetres.
            if (a != b ||
                (a && glm::distance(hit.point, Vector3(point.x(), point.y(), point.z())) > 0.05f))
                ++mismatches;
        }
        // Starts above any time a round could plausibly take, so the first round replaces it.
        double best = 1e9, bestRaw = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            engine::RaycastHit hit;
            btVector3 point;
            best = std::min(best, SecondsOf([&] {
                                for (int i = 0; i < kCastsPerRound; ++i) {
                                    const Ray& ray = rays[static_cast<size_t>(i) % rays.size()];
                                    benchmark::DoNotOptimize(ours.physics.Raycast(
                                        ray.origin, ray.direction, hit, 100.0f));
                                }
                            }));
            bestRaw = std::min(bestRaw, SecondsOf([&] {
                                   for (int i = 0; i < kCastsPerRound; ++i) {
                                       benchmark::DoNotOptimize(raw.Cast(
                                           rays[static_cast<size_t>(i) % rays.size()], point));
                                   }
                               }));
        }
        // 200 000 casts in 0.1 s print as 2 000 000 per second.
        std::printf("figure raycasts_per_second %.0f 1/s\n", kCastsPerRound / best);
        std::printf("figure bullet_raycasts_per_second %.0f 1/s\n", kCastsPerRound / bestRaw);
        std::printf("figure raycast_mismatches %d count\n", mismatches);
        // Engine time over Bullet time, so above 1 means the engine is slower.
        std::printf("ratio raycast_500_static_boxes %.3f\n", best / bestRaw);
    }
    {
        double best = 1e9, bestRaw = 1e9;
        for (int round = 0; round < 3; ++round) {
            // New worlds for each round, built before the clock starts. Reused ones would continue
            // from where the last round left the crates and time different states.
            EngineBodies ours;
            RawBodies raw;
            best = std::min(best, SecondsOf([&] {
                                for (int i = 0; i < kSteps; ++i) ours.Step();
                            }));
            bestRaw = std::min(bestRaw, SecondsOf([&] {
                                   for (int i = 0; i < kSteps; ++i) raw.Step();
                               }));
        }
        {
            // Both worlds must have gone through the same states.
            EngineBodies ours;
            RawBodies raw;
            // These steps are not timed, so they can be interleaved.
            for (int i = 0; i < kSteps; ++i) {
                ours.Step();
                raw.Step();
            }
            float largest = 0.0f;
            for (int i = 0; i < kDynamicBodies; ++i) {
                // Skips the ground at index 0. Only positions are compared, so a difference in
                // rotation alone would not show.
                const btVector3& p =
                    btRigidBody::upcast(raw.objects[static_cast<size_t>(i) + 1].get())
                        ->getWorldTransform()
                        .getOrigin();
                largest = std::max(
                    largest,
                    glm::distance(ours.bodies[static_cast<size_t>(i)]->transform().position(),
                                  Vector3(p.x(), p.y(), p.z())));
            }
            std::printf("figure step_largest_pose_difference %.6f m\n", largest);
        }
        // A best round of 0.3 s over 300 steps prints as 1000 us.
        std::printf("figure step_1000_bodies %.1f us\n", best / kSteps * 1e6);
        std::printf("figure bullet_step_1000_bodies %.1f us\n", bestRaw / kSteps * 1e6);
        std::printf("ratio step_1000_dynamic_bodies %.3f\n", best / bestRaw);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures);
}
