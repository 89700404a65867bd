// The City (without its street characters) with N policemen (8, 100, 1000) all chasing a
// moving target through the streets: the player drives a car round a loop of streets, the
// shared sighting follows the car every frame (as the most-wanted mission does), and every
// policeman runs after it, looking for it with his sight sphere and ray. One full frame
// without drawing at 1/60 s.
//
// Beside it, the same work through Detour and Bullet directly: the same navmesh, a crowd of
// the same agents retargeted the same way, a kinematic compound body of the same colliders
// per policeman, a sight sphere tested for overlaps every physics step, and a sight ray for
// every policeman who has the car in range and in his view cone.
//
// Prints, after the table:
//   figure police_N_frame_median MILLISECONDS ms
//   figure police_N_frame_p99 MILLISECONDS ms
//   figure police_N_allocations_per_frame COUNT count
//   figure police_raw_N_frame_median MILLISECONDS ms
//   ratio police_1000 OURS/RAW

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>

#include "bench/common/bench_support.h"
#include "bench/common/game_runtime.h"
#include "bench/common/raw_detour.h"
#include "bench/police/city_routes.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/core/engine.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/rigidbody.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/characters/public_character.h"
#include "game/register.h"
#include "game/state/game_manager.h"

namespace {

using engine::Vector3;

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kFixed = 0.02f;
constexpr int kWarmupFrames = 120;
constexpr float kSightRadius = 20.0f;
constexpr float kCarSpeed = 8.0f;  // [Units: m/s] faster than a running policeman

// Where the police start: spread along the street centre lines, the same for both sides.
std::vector<Vector3> StartPoints(engine::Navigation& nav, int count) {
    const float lines[] = {-175, -105, -35, 35, 105, 175};
    std::vector<Vector3> points;
    uint32_t seed = 1804;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    while (static_cast<int>(points.size()) < count) {
        const float line = lines[static_cast<int>(next() * 6.0f) % 6];
        const float along = -175.0f + next() * 350.0f;
        const Vector3 p = next() < 0.5f ? Vector3(line, 0.0f, along) : Vector3(along, 0.0f, line);
        Vector3 onMesh;
        if (nav.SamplePosition(p, 1.0f, onMesh)) points.push_back(onMesh);
    }
    return points;
}

std::unique_ptr<engine::Runtime> MakeRuntime() {
    auto runtime = bench::GameRuntime();
    bench::LoadCity(*runtime);
    return runtime;
}

// Our side: the City as the game plays it.
struct PoliceCity {
    std::unique_ptr<engine::Runtime> runtime = MakeRuntime();
    engine::GameObject* car = nullptr;
    game::DoneLastPlayerSighting* record = nullptr;
    std::vector<Vector3> starts;
    float clock = 0.0f;

    explicit PoliceCity(int count) {
        engine::Runtime& rt = *runtime;
        auto* manager = rt.Find("GameManager")->GetComponent<game::GameManager>();
        manager->maxSpawn = 0.0f;  // the bench places its own police
        // The street characters go: the frame is the city and its police (bench/city has the
        // characters' cost).
        for (const auto& object : rt.objects()) {
            if (!object->isTemplate() && object->GetComponent<game::PublicCharacter>())
                rt.Destroy(*object);
        }
        rt.Step(kFrame);  // the navmesh comes with the first step
        car = rt.Find("Car1");
        car->GetComponent<engine::Rigidbody>()->isKinematic = true;
        car->tag = "Player";
        rt.statics<game::GameManager>().currentTarget = *car;
        record = rt.FindWithTag("LastPlayerSighting")->GetComponent<game::DoneLastPlayerSighting>();
        starts = StartPoints(rt.Get<engine::Navigation>(), count);
        const engine::GameObject& police = *manager->policePrefab;
        for (const Vector3& at : starts) rt.Instantiate(police, at, engine::IdentityRotation());
        for (int i = 0; i < kWarmupFrames; ++i) Step();
    }
    void Step() {
        clock += kFrame;
        const Vector3 at = bench::CarLoopAt(clock, kCarSpeed);
        car->transform().SetPosition(at);
        record->position = at;
        runtime->Step(kFrame);
    }
};

// The policeman's colliders (hips to feet) as the humanoid has them: boxes for the trunk,
// hands and feet, a sphere for the head, capsules for the limbs (radius = size.x / 2).
enum class Kind { Box, Sphere, Capsule };
struct Part {
    Vector3 center, size;
    Kind kind = Kind::Box;
};
const Part kParts[] = {
    {{0, 0.95f, 0}, {0.32f, 0.18f, 0.2f}},
    {{0, 1.15f, 0}, {0.3f, 0.24f, 0.18f}},
    {{0, 1.38f, 0}, {0.36f, 0.26f, 0.22f}},
    {{0, 1.72f, 0}, {0.24f, 0.24f, 0.24f}, Kind::Sphere},
    {{-0.2f, 1.3f, 0}, {0.1f, 0.32f, 0.1f}, Kind::Capsule},
    {{0.2f, 1.3f, 0}, {0.1f, 0.32f, 0.1f}, Kind::Capsule},
    {{-0.2f, 1.0f, 0}, {0.09f, 0.3f, 0.09f}, Kind::Capsule},
    {{0.2f, 1.0f, 0}, {0.09f, 0.3f, 0.09f}, Kind::Capsule},
    {{-0.2f, 0.8f, 0}, {0.06f, 0.12f, 0.09f}},
    {{0.2f, 0.8f, 0}, {0.06f, 0.12f, 0.09f}},
    {{-0.1f, 0.65f, 0}, {0.14f, 0.46f, 0.14f}, Kind::Capsule},
    {{0.1f, 0.65f, 0}, {0.14f, 0.46f, 0.14f}, Kind::Capsule},
    {{-0.1f, 0.25f, 0}, {0.11f, 0.44f, 0.11f}, Kind::Capsule},
    {{0.1f, 0.25f, 0}, {0.11f, 0.44f, 0.11f}, Kind::Capsule},
    {{-0.1f, 0.03f, 0.05f}, {0.1f, 0.05f, 0.24f}},
    {{0.1f, 0.03f, 0.05f}, {0.1f, 0.05f, 0.24f}},
};

btVector3 Bt(const Vector3& v) {
    return {v.x, v.y, v.z};
}

// The reference: the same mesh, agents, bodies, overlaps and rays through the libraries.
struct RawPoliceCity {
    // Navigation.
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    dtCrowd* crowd = dtAllocCrowd();
    // Physics: the city's static boxes and the police bodies in one world, the sight spheres
    // in a world of their own.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btCollisionDispatcher triggerDispatcher{&configuration};
    btDbvtBroadphase triggerBroadphase;
    btCollisionWorld triggers{&triggerDispatcher, &triggerBroadphase, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btCollisionObject>> spheres;
    std::unique_ptr<btRigidBody> car;
    btSphereShape sightShape{kSightRadius};

    struct Officer {
        int agent = -1;
        Vector3 target{1e9f};
        Vector3 forward{0, 0, 1};
    };
    std::vector<Officer> officers;
    float clock = 0.0f;
    float fixedClock = 0.0f;
    int touching = 0;

    explicit RawPoliceCity(int count) {
        auto runtime = MakeRuntime();
        runtime->Step(kFrame);
        const engine::NavMeshData& data = runtime->Get<engine::Navigation>().data();
        mesh = bench::RawDetourMesh(data);
        query->init(mesh, 4096);
        // The city never moves: its bounds are computed once, not at every step.
        world.setForceUpdateAllAabbs(false);
        triggers.setForceUpdateAllAabbs(false);
        crowd->init(4096, 1.0f, mesh);
        dtObstacleAvoidanceParams avoidance = *crowd->getObstacleAvoidanceParams(0);
        avoidance.velBias = 0.5f;
        avoidance.adaptiveDivs = 5;
        avoidance.adaptiveRings = 2;
        avoidance.adaptiveDepth = 1;
        crowd->setObstacleAvoidanceParams(0, &avoidance);

        // The city's static boxes, where the engine has them.
        for (const auto& object : runtime->objects()) {
            auto* box = object->GetComponent<engine::BoxCollider>();
            if (!box || box->isTrigger || box->attachedRigidbody() || !object->activeInHierarchy())
                continue;
            const engine::Transform& t = object->transform();
            shapes.push_back(std::make_unique<btBoxShape>(Bt(box->size * t.lossyScale() * 0.5f)));
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shapes.back().get());
            const engine::Quaternion r = t.rotation();
            o->setWorldTransform(
                btTransform(btQuaternion(r.x, r.y, r.z, r.w), Bt(t.TransformPoint(box->center))));
            world.addCollisionObject(
                o.get(), btBroadphaseProxy::StaticFilter,
                btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            statics.push_back(std::move(o));
        }
        car = Kinematic(new btBoxShape(btVector3(0.9f, 0.6f, 2.1f)),
                        bench::CarLoopAt(0.0f, kCarSpeed), btBroadphaseProxy::KinematicFilter);

        const std::vector<Vector3> starts = StartPoints(runtime->Get<engine::Navigation>(), count);
        for (const Vector3& at : starts) {
            Officer officer;
            dtCrowdAgentParams ap{};
            ap.radius = 0.35f;
            ap.height = 1.8f;
            ap.maxAcceleration = 12.0f;
            ap.maxSpeed = 5.0f;
            ap.collisionQueryRange = ap.radius * 12.0f;
            ap.pathOptimizationRange = ap.radius * 30.0f;
            ap.separationWeight = 2.0f;
            ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS |
                             DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_OBSTACLE_AVOIDANCE |
                             DT_CROWD_SEPARATION;
            officer.agent = crowd->addAgent(&at.x, &ap);
            auto* compound = new btCompoundShape();
            for (const Part& part : kParts) {
                if (part.kind == Kind::Sphere) {
                    shapes.push_back(std::make_unique<btSphereShape>(part.size.x * 0.5f));
                } else if (part.kind == Kind::Capsule) {
                    const float radius = part.size.x * 0.5f;
                    shapes.push_back(std::make_unique<btCapsuleShape>(
                        radius, std::max(0.0f, part.size.y - 2 * radius)));
                } else {
                    shapes.push_back(std::make_unique<btBoxShape>(Bt(part.size * 0.5f)));
                }
                compound->addChildShape(btTransform(btQuaternion::getIdentity(), Bt(part.center)),
                                        shapes.back().get());
            }
            bodies.push_back(Kinematic(compound, at, kPoliceGroup));
            auto sphere = std::make_unique<btCollisionObject>();
            sphere->setCollisionShape(&sightShape);
            sphere->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            sphere->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), Bt(at + Vector3(0, 1, 0))));
            triggers.addCollisionObject(sphere.get());
            spheres.push_back(std::move(sphere));
            officers.push_back(officer);
        }
        for (int i = 0; i < kWarmupFrames; ++i) Step();
    }
    ~RawPoliceCity() {
        for (auto& s : spheres) triggers.removeCollisionObject(s.get());
        for (auto& b : bodies) {
            world.removeRigidBody(b.get());
            delete b->getCollisionShape();
        }
        world.removeRigidBody(car.get());
        delete car->getCollisionShape();
        for (auto& s : statics) world.removeCollisionObject(s.get());
        dtFreeCrowd(crowd);
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }

    // The police bodies are in a group of their own, which the sight spheres leave out (as
    // the game's sight spheres leave out the characters' layer).
    static constexpr int kPoliceGroup = btBroadphaseProxy::CharacterFilter;

    std::unique_ptr<btRigidBody> Kinematic(btCollisionShape* shape, const Vector3& at, int group) {
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape);
        info.m_startWorldTransform.setOrigin(Bt(at));
        auto body = std::make_unique<btRigidBody>(info);
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body.get(), group, btBroadphaseProxy::AllFilter);
        return body;
    }

    struct Overlaps : btCollisionWorld::ContactResultCallback {
        int count = 0;
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            if (point.getDistance() <= 0.0f) ++count;
            return 0;
        }
    };

    void Step() {
        clock += kFrame;
        const Vector3 at = bench::CarLoopAt(clock, kCarSpeed);
        const float extents[3] = {1.0f, 2.0f, 1.0f};
        dtPolyRef ref = 0;
        float nearest[3];
        query->findNearestPoly(&at.x, extents, crowd->getFilter(0), &ref, nearest);
        // Every policeman retargets where the sighting moved, as the pursuit does.
        for (Officer& officer : officers) {
            const dtCrowdAgent* ag = crowd->getAgent(officer.agent);
            const Vector3 here(ag->npos[0], ag->npos[1], ag->npos[2]);
            if (glm::dot(at - here, at - here) <= 2.0f || !ref) continue;
            float pulled[3];
            dtPolyRef targetRef = 0;
            query->findNearestPoly(&at.x, extents, crowd->getFilter(0), &targetRef, pulled);
            const Vector3 target(pulled[0], pulled[1], pulled[2]);
            if (glm::distance(target, officer.target) < 0.01f) continue;
            crowd->requestMoveTarget(officer.agent, targetRef, pulled);
            officer.target = target;
        }
        crowd->update(kFrame, nullptr);

        fixedClock += kFrame;
        while (fixedClock >= kFixed) {
            fixedClock -= kFixed;
            FixedStep(at);
        }
    }

    void FixedStep(const Vector3& carAt) {
        car->setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(carAt)));
        for (size_t i = 0; i < officers.size(); ++i) {
            const dtCrowdAgent* ag = crowd->getAgent(officers[i].agent);
            const Vector3 here(ag->npos[0], ag->npos[1], ag->npos[2]);
            const Vector3 velocity(ag->vel[0], 0.0f, ag->vel[2]);
            if (glm::length(velocity) > 0.1f) officers[i].forward = glm::normalize(velocity);
            const btQuaternion heading(btVector3(0, 1, 0),
                                       std::atan2(officers[i].forward.x, officers[i].forward.z));
            bodies[i]->setWorldTransform(btTransform(heading, Bt(here)));
            // The limbs move with the animation: every child's pose is written each step.
            auto* compound = static_cast<btCompoundShape*>(bodies[i]->getCollisionShape());
            for (int c = 0; c < compound->getNumChildShapes(); ++c) {
                btTransform child = compound->getChildTransform(c);
                child.getOrigin().setZ(0.02f * std::sin(clock * 6.0f + static_cast<float>(c)));
                compound->updateChildTransform(c, child, c + 1 == compound->getNumChildShapes());
            }
            spheres[i]->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), Bt(here + Vector3(0, 1, 0))));
        }
        world.stepSimulation(kFixed, 0, kFixed);
        for (auto& sphere : spheres) triggers.updateSingleAabb(sphere.get());
        touching = 0;
        for (size_t i = 0; i < officers.size(); ++i) {
            // Against the city and the car; the other sight spheres are left out too.
            Overlaps overlaps;
            overlaps.m_collisionFilterMask = btBroadphaseProxy::AllFilter ^ kPoliceGroup;
            world.contactTest(spheres[i].get(), overlaps);
            touching += overlaps.count;
            // The sight ray, for a policeman who has the car in range and in his view cone.
            const btVector3& o = spheres[i]->getWorldTransform().getOrigin();
            const Vector3 eye(o.x(), o.y(), o.z());
            const Vector3 toCar = carAt - (eye - Vector3(0, 1, 0));
            if (glm::length(toCar) > kSightRadius + 2.0f) continue;
            if (engine::Angle(toCar, officers[i].forward) >= 55.0f) continue;
            const btVector3 from = Bt(eye);
            const btVector3 to = Bt(eye + glm::normalize(toCar) * kSightRadius);
            btCollisionWorld::ClosestRayResultCallback ray(from, to);
            world.rayTest(from, to, ray);
            benchmark::DoNotOptimize(ray.m_collisionObject);
        }
    }
};

template <class World>
void BM_PoliceFrame(benchmark::State& state) {
    World world(static_cast<int>(state.range(0)));
    for (auto _ : state) world.Step();
}
BENCHMARK_TEMPLATE(BM_PoliceFrame, PoliceCity)
    ->Name("BM_PoliceFrame")
    ->Arg(8)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PoliceFrame, RawPoliceCity)
    ->Name("BM_RawPoliceFrame")
    ->Arg(8)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(120)
    ->Unit(benchmark::kMillisecond);

template <class World>
bench::FrameFigures Measure(World& world, int frames) {
    return bench::MeasureFrames(frames, [&] { world.Step(); });
}

void ReportHeadlineFigures() {
    double ours1000 = 0.0, raw1000 = 0.0;
    // POLICE_BENCH_COUNTS=8 (say) limits the headline runs to those counts, for profiling.
    std::vector<int> counts = {8, 100, 1000};
    if (const char* only = std::getenv("POLICE_BENCH_COUNTS")) counts = {std::atoi(only)};
    for (int n : counts) {
        const int frames = n >= 1000 ? 300 : 600;
        bench::FrameFigures ours, raw;
        {
            PoliceCity world(n);
            ours = Measure(world, frames);
        }
        {
            RawPoliceCity world(n);
            raw = Measure(world, frames);
        }
        std::printf("figure police_%d_frame_median %.3f ms\n", n, ours.median);
        std::printf("figure police_%d_frame_p99 %.3f ms\n", n, ours.p99);
        std::printf("figure police_%d_allocations_per_frame %.2f count\n", n,
                    ours.allocationsPerFrame);
        std::printf("figure police_raw_%d_frame_median %.3f ms\n", n, raw.median);
        if (n == 1000) {
            ours1000 = ours.median;
            raw1000 = raw.median;
        }
    }
    if (raw1000 > 0.0) std::printf("ratio police_1000 %.3f\n", ours1000 / raw1000);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures);
}
