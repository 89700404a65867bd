#include "engine/physics/physics.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

// Writes every trigger and contact event it receives to the log as
// "<own object> <Event> <other collider's object>".
struct EventLog : Component {
    void OnTriggerEnter(Collider& other) { Write("Enter", other); }
    void OnTriggerStay(Collider& other) { Write("Stay", other); }
    void OnTriggerExit(Collider& other) { Write("Exit", other); }
    void OnCollisionEnter(Collision& collision) {
        lastCollision = collision.contact();
        Write("Collide", *collision.collider);
    }
    void Write(const char* event, Collider& other) {
        log().Info(gameObject().name + " " + event + " " + other.gameObject().name);
    }
    ContactPoint lastCollision;
};

// Takes every trigger it enters, as a racing car takes waypoints: it deactivates them.
struct TakesWaypoints : Component {
    void OnTriggerEnter(Collider& waypoint) {
        log().Info("took " + waypoint.gameObject().name);
        waypoint.gameObject().SetActive(false);
    }
};

class PhysicsTest : public testing::RuntimeFixture {
protected:
    Physics& physics = runtime.Get<Physics>();

    GameObject& Box(std::string name, Vector3 position, Vector3 size = Vector3(1.0f),
                    bool trigger = false) {
        GameObject& object = Object(std::move(name));
        object.transform().SetPosition(position);
        auto& box = object.AddComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = trigger;
        return object;
    }
    Rigidbody& Body(GameObject& object, bool gravity = true) {
        auto& body = object.AddComponent<Rigidbody>();
        body.useGravity = gravity;
        return body;
    }
    // Steps whole fixed steps (one per frame).
    void Steps(int n) { StepFrames(n, 0.02f); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const auto& line : runtime.log.Lines()) lines.push_back(line.text);
        return lines;
    }
};

TEST_F(PhysicsTest, BodyPassingThroughTriggerRaisesEnterStayExitOnBothSidesAndTheBodyObject) {
    GameObject& gate = Box("Gate", {0, 0, 0}, {1, 4, 1}, true);
    gate.AddComponent<EventLog>();
    GameObject& car = Object("Car");
    car.transform().SetPosition({-3, 0, 0});
    car.AddComponent<EventLog>();
    Rigidbody& body = Body(car, false);
    GameObject& bumper = Box("Bumper", {-3, 0, 0}, {0.5f, 0.5f, 0.5f});
    bumper.transform().SetParent(&car.transform());
    bumper.AddComponent<EventLog>();
    body.SetVelocity({10, 0, 0});  // 0.2 m per step: inside from x = -0.75 to 0.75

    Steps(30);
    const auto lines = Lines();
    auto count = [&](const std::string& text) {
        return std::count(lines.begin(), lines.end(), text);
    };
    EXPECT_EQ(count("Gate Enter Bumper"), 1);
    EXPECT_EQ(count("Bumper Enter Gate"), 1);
    EXPECT_EQ(count("Car Enter Gate"), 1);
    EXPECT_EQ(count("Gate Exit Bumper"), 1);
    EXPECT_EQ(count("Car Exit Gate"), 1);
    EXPECT_GE(count("Car Stay Gate"), 5);
    EXPECT_EQ(count("Car Stay Gate"), count("Gate Stay Bumper"));
    // Enter comes first and Exit last.
    const auto first = std::find(lines.begin(), lines.end(), "Car Enter Gate");
    const auto stay = std::find(lines.begin(), lines.end(), "Car Stay Gate");
    const auto exit = std::find(lines.begin(), lines.end(), "Car Exit Gate");
    EXPECT_LT(first, stay);
    EXPECT_LT(stay, exit);
}

TEST_F(PhysicsTest, StaticCollidersRaiseNoEventsButTriggersMeetingTriggersDo) {
    GameObject& zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
    zone.AddComponent<EventLog>();
    Box("Wall", {0.9f, 0, 0}).AddComponent<EventLog>();  // static solid in a static trigger
    Box("OtherZone", {-0.5f, 0, 0}, {1, 1, 1}, true)
        .AddComponent<EventLog>();                                            // static trigger too
    GameObject& player = Box("Player", {0, 3, 0}, {0.5f, 0.5f, 0.5f}, true);  // a body's trigger
    player.AddComponent<EventLog>();
    Body(player, false);
    Steps(3);
    EXPECT_TRUE(runtime.log.Lines().empty());

    player.transform().SetPosition({0, 0.5f, 0});
    Steps(1);
    EXPECT_TRUE(Logged("Zone Enter Player"));
    EXPECT_TRUE(Logged("Player Enter Zone"));
    EXPECT_TRUE(Logged("Player Enter OtherZone"));
    EXPECT_FALSE(Logged("Wall"));
}

// A trigger's excluded layers leave out the colliders on them (either side may exclude the
// other), and a body only when every solid collider of it is on such a layer.
TEST_F(PhysicsTest, ATriggerMeetsNothingOnTheLayersItExcludes) {
    constexpr int kBodies = 8;
    GameObject& sight = Object("Sight");
    Body(sight, false).isKinematic = true;
    auto& sphere = sight.AddComponent<SphereCollider>();
    sphere.isTrigger = true;
    sphere.radius = 5.0f;
    sphere.excludeLayers = LayerBit(kBodies);
    sight.AddComponent<EventLog>();

    GameObject& arm = Box("Arm", {2, 0, 0});  // a static solid on the excluded layer
    arm.layer = kBodies;
    GameObject& other = Object("Other");  // a body whose every collider is excluded
    other.transform().SetPosition({0, 0, 2});
    Body(other, false);
    Box("Leg", {0, 0, 2}).transform().SetParent(&other.transform());
    other.transform().children()[0]->gameObject().layer = kBodies;
    GameObject& mixed = Object("Mixed");  // one of its colliders is not
    mixed.transform().SetPosition({0, 0, -2});
    Body(mixed, false);
    Box("MixedLeg", {0, 0, -2}).transform().SetParent(&mixed.transform());
    mixed.transform().children()[0]->gameObject().layer = kBodies;
    Box("MixedHead", {0, 1, -2}).transform().SetParent(&mixed.transform());
    GameObject& zone = Box("Zone", {-2, 0, 0}, {1, 1, 1}, true);  // excludes the sight's layer
    zone.GetComponent<BoxCollider>()->excludeLayers = LayerBit(kDefaultLayer);
    GameObject& player = Box("Player", {0, 0, 3});
    Body(player, false);

    Steps(2);
    EXPECT_TRUE(Logged("Sight Enter Player"));
    EXPECT_TRUE(Logged("Sight Enter MixedHead"));
    for (const char* left : {"Arm", "Leg", "Zone", "MixedLeg"}) {
        EXPECT_FALSE(Logged(std::string("Sight Enter ") + left)) << left;
    }
}

TEST_F(PhysicsTest, ColliderTakenOutByAnEarlierEventGetsNoFurtherEventsInThatDispatch) {
    GameObject& waypoint = Box("Waypoint", {0, 0, 0}, {2, 2, 2}, true);
    waypoint.AddComponent<EventLog>();
    GameObject& car = Object("Car");
    car.AddComponent<TakesWaypoints>();
    car.AddComponent<EventLog>();
    car.transform().SetPosition({0, 5, 0});
    Body(car, false);
    for (float x : {-0.3f, 0.3f}) {
        GameObject& part = Box("Part", {x, 5, 0}, {0.4f, 0.4f, 0.4f});
        part.transform().SetParent(&car.transform());
    }
    Steps(1);
    car.transform().SetPosition({0, 0, 0});  // both parts land inside the waypoint at once
    Steps(3);
    EXPECT_EQ(LogCount("took Waypoint"), 1u);
    EXPECT_EQ(LogCount("Car Enter Waypoint"), 1u);
    EXPECT_EQ(LogCount("Waypoint Enter Part"), 1u);  // the waypoint's side was told first
    EXPECT_FALSE(waypoint.activeSelf());
    // The waypoint left while the car was inside: the car hears it go, once.
    EXPECT_EQ(LogCount("Car Exit Waypoint"), 1u);
}

// What an overlap does when one side leaves it other than by moving apart.
TEST_F(PhysicsTest, LeavingAnOverlapRaisesExitOnTheSideThatStays) {
    enum class Leave { DisableCollider, Deactivate, Destroy, Teleport };
    for (Leave leave :
         {Leave::DisableCollider, Leave::Deactivate, Leave::Destroy, Leave::Teleport}) {
        SCOPED_TRACE(static_cast<int>(leave));
        ownedRuntime = NewRuntime();
        Runtime& r = *ownedRuntime;
        GameObject& zone = r.CreateObject("Zone");
        zone.AddComponent<BoxCollider>().isTrigger = true;
        zone.AddComponent<EventLog>();
        GameObject& visitor = r.CreateObject("Visitor");
        visitor.AddComponent<BoxCollider>().size = Vector3(0.5f);
        visitor.AddComponent<Rigidbody>().useGravity = false;
        visitor.AddComponent<EventLog>();
        r.Step(0.02f);
        ASSERT_TRUE(r.log.Contains("Zone Enter Visitor"));
        ASSERT_TRUE(r.log.Contains("Visitor Enter Zone"));

        switch (leave) {
            case Leave::DisableCollider:
                visitor.GetComponent<BoxCollider>()->SetEnabled(false);
                break;
            case Leave::Deactivate:
                visitor.SetActive(false);
                break;
            case Leave::Destroy:
                r.Destroy(visitor);
                break;
            case Leave::Teleport:
                visitor.transform().SetPosition({10, 0, 0});
                break;
        }
        r.Step(0.02f);
        r.Step(0.02f);
        EXPECT_EQ(r.log.Count("Zone Exit Visitor"), 1u);
        // A visitor that left the simulation hears nothing; one that moved away does.
        EXPECT_EQ(r.log.Count("Visitor Exit Zone"), leave == Leave::Teleport ? 1u : 0u);

        if (leave == Leave::DisableCollider || leave == Leave::Deactivate) {
            // Coming back while still overlapping is a new entry.
            visitor.GetComponent<BoxCollider>()->SetEnabled(true);
            visitor.SetActive(true);
            r.Step(0.02f);
            EXPECT_EQ(r.log.Count("Zone Enter Visitor"), 2u);
        }
    }
    ownedRuntime = NewRuntime();
}

TEST_F(PhysicsTest, FallingBoxLandsWritesItsPoseAndReportsOneCollision) {
    GameObject& ground = Object("Ground");
    ground.AddComponent<MeshCollider>().shape = "plane";
    ground.AddComponent<EventLog>();
    GameObject& crate = Box("Crate", {0, 3, 0});
    auto& crateLog = crate.AddComponent<EventLog>();
    Body(crate);
    Steps(150);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
    EXPECT_EQ(LogCount("Crate Collide Ground"), 1u);
    EXPECT_EQ(LogCount("Ground Collide Crate"), 1u);
    EXPECT_NEAR(crateLog.lastCollision.normal.y, 1.0f, 1e-3f);  // from the ground towards the crate
    EXPECT_NEAR(crateLog.lastCollision.point.y, 0.0f, 0.1f);
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformAndPushesDynamicOnes) {
    GameObject& pusher = Box("Pusher", {-2, 0.5f, 0});
    Body(pusher).isKinematic = true;
    GameObject& ball = Object("Ball");
    ball.transform().SetPosition({0, 0.5f, 0});
    ball.AddComponent<SphereCollider>();
    Body(ball, false);
    for (int i = 0; i < 50; ++i) {
        pusher.transform().SetPosition({-2.0f + 0.06f * static_cast<float>(i), 0.5f, 0});
        Steps(1);
    }
    EXPECT_NEAR(pusher.transform().position().x, 0.94f, 1e-5f);  // not moved by physics
    EXPECT_GT(ball.transform().position().x, 1.5f);              // pushed ahead of it
}

// A van moved along a route: a kinematic body meets the zones it drives through and the
// loose crate it runs into.
TEST_F(PhysicsTest, KinematicBodyEntersStaticTriggersAndReportsContactsWithDynamicBodies) {
    GameObject& zone = Box("Zone", {0, 0.5f, 0}, {2, 2, 2}, true);
    zone.AddComponent<EventLog>();
    GameObject& crate = Box("Crate", {4, 0.5f, 0});
    Body(crate, false);
    GameObject& van = Box("Van", {-4, 0.5f, 0});
    van.AddComponent<EventLog>();
    Body(van).isKinematic = true;
    for (int i = 0; i < 60; ++i) {
        van.transform().SetPosition({-4.0f + 0.12f * static_cast<float>(i), 0.5f, 0});
        Steps(1);
    }
    EXPECT_EQ(LogCount("Zone Enter Van"), 1u);
    EXPECT_EQ(LogCount("Van Enter Zone"), 1u);
    EXPECT_TRUE(Logged("Zone Exit Van"));
    EXPECT_EQ(LogCount("Van Collide Crate"), 1u);
}

TEST_F(PhysicsTest, SettingTheTransformTeleportsADynamicBodyAndKeepsItsVelocity) {
    GameObject& crate = Box("Crate", {0, 0, 0});
    Rigidbody& body = Body(crate, false);
    body.SetVelocity({1, 0, 0});
    Steps(10);
    EXPECT_NEAR(crate.transform().position().x, 0.2f, 1e-4f);
    crate.transform().SetPosition({50, 0, 0});
    Steps(1);
    EXPECT_NEAR(crate.transform().position().x, 50.02f, 1e-4f);
    EXPECT_NEAR(body.velocity().x, 1.0f, 1e-5f);
    EXPECT_NEAR(body.position().x, 50.02f, 1e-4f);
}

// A body made kinematic (or given a new mass) and moved before the next step is rebuilt
// where its object now stands: rays meet it there, and it stays there.
TEST_F(PhysicsTest, ABodySwitchedAndMovedInOneFrameIsRebuiltAtTheNewPlace) {
    struct Case {
        const char* change;
        bool kinematicAtFirst;
    };
    for (const Case c :
         {Case{"to kinematic", false}, Case{"to dynamic", true}, Case{"mass", false}}) {
        std::unique_ptr<Runtime> owned = NewRuntime();
        Runtime& rt = *owned;
        GameObject& crate = rt.CreateObject("Crate");
        crate.AddComponent<BoxCollider>();
        Rigidbody& body = crate.AddComponent<Rigidbody>();
        body.useGravity = false;
        body.isKinematic = c.kinematicAtFirst;
        rt.Step(0.02f);
        if (std::string(c.change) == "mass") {
            body.mass = 5.0f;
        } else {
            body.isKinematic = !c.kinematicAtFirst;
        }
        crate.transform().SetPosition({20, 0, 0});
        rt.Step(0.02f);
        rt.Step(0.02f);
        RaycastHit hit;
        EXPECT_TRUE(rt.Get<Physics>().Raycast({20, 5, 0}, {0, -1, 0}, hit, 10.0f)) << c.change;
        EXPECT_FALSE(rt.Get<Physics>().Raycast({0, 5, 0}, {0, -1, 0}, hit, 10.0f)) << c.change;
        EXPECT_NEAR(crate.transform().position().x, 20.0f, 1e-4f) << c.change;
    }
}

TEST_F(PhysicsTest, FieldsChangedByCodeApplyAtTheNextStep) {
    GameObject& light = Box("Light", {0, 10, 0});
    Rigidbody& body = Body(light, false);
    Steps(10);
    EXPECT_FLOAT_EQ(light.transform().position().y, 10.0f);
    body.useGravity = true;
    Steps(10);
    EXPECT_LT(light.transform().position().y, 9.9f);
    body.drag = 1000.0f;  // stops it within a step
    Steps(2);
    EXPECT_NEAR(body.velocity().y, 0.0f, 0.2f);
}

TEST_F(PhysicsTest, RayCasts) {
    GameObject& wall = Box("Wall", {0, 0, 5}, {4, 4, 1});
    GameObject& far = Box("Far", {0, 0, 10}, {4, 4, 1});
    Box("Zone", {0, 0, 2}, {4, 4, 1}, true);  // triggers are never hit
    GameObject& hidden = Box("Hidden", {3, 0, 5});
    hidden.layer = kIgnoreRaycastLayer;
    GameObject& scaled = Box("Scaled", {-5, 0, 5});
    scaled.transform().SetLocalScale({2, 2, 2});
    GameObject& ground = Object("Ground");
    ground.AddComponent<MeshCollider>().shape = "plane";
    ground.transform().SetPosition({0, -5, 0});
    ground.transform().SetLocalScale({10, 1, 10});

    struct Case {
        const char* name;
        Vector3 origin, direction;
        float maxDistance;
        int mask;
        const GameObject* expected;
        float distance;
    };
    const Case cases[] = {
        {"straight at the wall", {0, 0, 0}, {0, 0, 2}, 100, kDefaultRaycastLayers, &wall, 4.5f},
        {"too short", {0, 0, 0}, {0, 0, 1}, 4.4f, kDefaultRaycastLayers, nullptr, 0},
        {"from inside the wall", {0, 0, 5}, {0, 0, 1}, 100, kDefaultRaycastLayers, &far, 4.5f},
        {"layer outside the mask", {0, 0, 0}, {0, 0, 1}, 100, ~LayerBit(kDefaultLayer), nullptr, 0},
        {"ignore-raycast layer by default",
         {3, 0, 0},
         {0, 0, 1},
         100,
         kDefaultRaycastLayers,
         nullptr,
         0},
        {"ignore-raycast layer asked for", {3, 0, 0}, {0, 0, 1}, 100, kAllLayers, &hidden, 4.5f},
        {"scale applies", {-5, 0, 0}, {0, 0, 1}, 100, kDefaultRaycastLayers, &scaled, 4.0f},
        {"ground from above", {20, 0, 0}, {0, -1, 0}, 100, kDefaultRaycastLayers, &ground, 5.0f},
        {"ground from below", {20, -10, 0}, {0, 1, 0}, 100, kDefaultRaycastLayers, nullptr, 0},
        {"zero direction", {0, 0, 0}, {0, 0, 0}, 100, kDefaultRaycastLayers, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        hit.gameObject = Ref<GameObject>(wall);  // a stale record is emptied by every cast
        hit.point = {9, 9, 9};
        const bool found = physics.Raycast(c.origin, c.direction, hit, c.maxDistance, c.mask);
        EXPECT_EQ(found, c.expected != nullptr);
        EXPECT_EQ(hit.gameObject.get(), c.expected);
        if (!c.expected) {
            EXPECT_FALSE(hit.collider);
            EXPECT_EQ(hit.transform(), nullptr);
            EXPECT_EQ(hit.point, Vector3(0.0f));
            EXPECT_EQ(hit.normal, Vector3(0.0f));
            continue;
        }
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_TRUE(
            ApproximatelyEqual(hit.point, c.origin + Normalized(c.direction) * c.distance) ||
            Distance(hit.point, c.origin + Normalized(c.direction) * c.distance) < 1e-3f);
        EXPECT_NEAR(glm::dot(hit.normal, Normalized(c.direction)), -1.0f, 1e-3f);
        EXPECT_EQ(hit.transform(), &c.expected->transform());
    }
}

TEST_F(PhysicsTest, RayHitOnACompoundNamesTheChildColliderAndItsBody) {
    GameObject& truck = Object("Truck");
    Rigidbody& body = Body(truck, false);
    GameObject& cab = Box("Cab", {0, 0, 3});
    cab.transform().SetParent(&truck.transform());
    Box("Trailer", {0, 0, -3}, {1, 1, 4}).transform().SetParent(&truck.transform());
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast({0, 10, 3}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject.get(), &cab);
    EXPECT_EQ(hit.rigidbody.get(), &body);
    EXPECT_EQ(hit.collider.get(), cab.GetComponent<BoxCollider>());
    EXPECT_EQ(cab.GetComponent<BoxCollider>()->attachedRigidbody(), &body);
    EXPECT_EQ(physics.RaycastAll({0, 0, 10}, {0, 0, -1}).size(), 2u);
}

// A collider belongs to the nearest enabled body above it as the hierarchy stands at each
// step: re-parented, or when a body above it comes or goes, it changes owner with nothing else
// added to the world.
TEST_F(PhysicsTest, ACollidersBodyFollowsReparentingAndBodiesComingAndGoing) {
    GameObject& truck = Object("Truck");
    Rigidbody& truckBody = Body(truck, false);
    GameObject& van = Object("Van");
    van.transform().SetPosition({10, 0, 0});
    Rigidbody& vanBody = Body(van, false);
    GameObject& crate = Box("Crate", {0, 0, 0});
    crate.transform().SetParent(&truck.transform());
    const Collider& collider = *crate.GetComponent<BoxCollider>();
    Steps(1);
    EXPECT_EQ(collider.attachedRigidbody(), &truckBody);

    crate.transform().SetParent(&van.transform());
    Steps(1);
    EXPECT_EQ(collider.attachedRigidbody(), &vanBody);
    RaycastHit hit;
    ASSERT_TRUE(physics.Raycast(crate.transform().position() + Vector3(0, 10, 0), {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody.get(), &vanBody);

    crate.transform().SetParent(nullptr);
    Steps(1);
    EXPECT_EQ(collider.attachedRigidbody(), nullptr);

    // A body added above a static collider takes it; disabled, it leaves it static again.
    crate.transform().SetParent(&truck.transform());
    truckBody.SetEnabled(false);
    Steps(1);
    EXPECT_EQ(collider.attachedRigidbody(), nullptr);
    truckBody.SetEnabled(true);
    Steps(1);
    EXPECT_EQ(collider.attachedRigidbody(), &truckBody);
    ASSERT_TRUE(physics.Raycast(crate.transform().position() + Vector3(0, 10, 0), {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody.get(), &truckBody);
}

// Rays meet boxes, spheres and capsules by exact tests of their own and skip objects on no
// layer of the mask before testing them; the first collider hit must stay the one Bullet's
// own ray test finds on the same world, at the same distance (up to Bullet's rounding of box
// corners), with a normal facing the ray.
// Bullet's exact ray test as the reference for ours: the layer checked per hit, no hit at
// the start.
struct ReferenceRay : btCollisionWorld::RayResultCallback {
    const physics_internal::World& world;
    int mask;
    physics_internal::ColliderRecord* found = nullptr;
    ReferenceRay(const physics_internal::World& w, int m) : world(w), mask(m) {
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool) override {
        const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        auto* record = world.ColliderOf(result.m_collisionObject, child);
        if (!record || !(mask & LayerBit(record->collider->gameObject().layer)) ||
            result.m_hitFraction <= 0)
            return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        found = record;
        return m_closestHitFraction;
    }
};

class RayReferenceTest : public PhysicsTest {
protected:
    uint32_t seed = 7;
    float Next() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    }
    Vector3 Around(float spread) {
        return Vector3(Next() - 0.5f, Next() - 0.5f, Next() - 0.5f) * spread;
    }
    // Casts `count` random rays through the middle of the scene with `maskOf(i)` and expects
    // the collider Bullet's own test meets first; returns how many met something.
    template <class MaskOf>
    int ExpectRaysMatchBullet(int count, MaskOf maskOf) {
        Physics& physics = runtime.Get<Physics>();
        int hits = 0;
        for (int i = 0; i < count; ++i) {
            const Vector3 origin = Around(30.0f), direction = Normalized(Around(16.0f) - origin);
            const int mask = maskOf(i);
            ReferenceRay reference(physics.world(), mask);
            physics.world().dynamics.rayTest(physics_internal::ToBt(origin),
                                             physics_internal::ToBt(origin + direction * 40.0f),
                                             reference);
            RaycastHit hit;
            const bool found = physics.Raycast(origin, direction, hit, 40.0f, mask);
            SCOPED_TRACE(i);
            EXPECT_EQ(found, reference.found != nullptr);
            if (!found || !reference.found) continue;
            ++hits;
            EXPECT_EQ(hit.collider.get(), reference.found->collider);
            // Bullet rounds a box's edges and corners by its margin (at most 4 cm); the exact
            // test meets the box's own corners, up to 3 cm sooner.
            EXPECT_NEAR(hit.distance, reference.m_closestHitFraction * 40.0f, 0.03f);
            EXPECT_LT(glm::dot(hit.normal, direction), 0.0f);
            EXPECT_NEAR(glm::length(hit.normal), 1.0f, 1e-4f);
        }
        return hits;
    }
};

TEST_F(RayReferenceTest, RaysMeetTheFirstColliderBulletsOwnRayTestMeets) {
    for (int i = 0; i < 60; ++i) {
        GameObject& object = Object("Shape" + std::to_string(i));
        object.transform().SetPosition(Around(20.0f));
        object.transform().SetRotation(
            Quaternion(glm::radians(Vector3(Next(), Next(), Next()) * 360.0f)));
        if (i % 5 == 0) object.layer = kCharactersLayer;
        if (i % 3 == 0) object.AddComponent<Rigidbody>().isKinematic = true;
        switch (i % 4) {
            case 0:
                object.AddComponent<BoxCollider>().size =
                    Vector3(0.5f) + Vector3(Next(), Next(), Next()) * 3.0f;
                break;
            case 1:
                object.AddComponent<SphereCollider>().radius = 0.3f + Next();
                break;
            default: {
                auto& capsule = object.AddComponent<CapsuleCollider>();
                capsule.radius = 0.2f + Next() * 0.6f;
                capsule.height = Next() * 4.0f;
                capsule.direction = i % 3;
                if (i % 8 == 3) capsule.center = {0.0f, 0.95f, 0.0f};  // a compound body's child
                break;
            }
        }
    }
    StepFrames(1);
    const int hits = ExpectRaysMatchBullet(400, [](int i) {
        return i % 2 ? kDefaultRaycastLayers : kDefaultRaycastLayers & ~LayerBit(kCharactersLayer);
    });
    EXPECT_GT(hits, 100);  // the rays do meet things
}

// A crowd of moving character bodies among a few other moving bodies and walls at rest: a
// ray that leaves the characters out tests the few others directly, and must still meet
// what Bullet meets, after bodies move, are added and are destroyed between casts.
TEST_F(RayReferenceTest, RaysThatLeaveMostMovingBodiesOutStillMeetTheFirstCollider) {
    std::vector<GameObject*> movers;
    for (int i = 0; i < 120; ++i) {
        GameObject& object = Object("Mover" + std::to_string(i));
        object.transform().SetPosition(Around(24.0f));
        object.layer = i % 20 == 0 ? kDefaultLayer : kCharactersLayer;
        object.AddComponent<Rigidbody>().isKinematic = true;
        auto& capsule = object.AddComponent<CapsuleCollider>();
        capsule.radius = 0.4f + Next();
        capsule.height = 1.8f + Next() * 2.0f;
        movers.push_back(&object);
    }
    for (int i = 0; i < 12; ++i) {
        GameObject& wall = Object("Wall" + std::to_string(i));
        wall.transform().SetPosition(Around(30.0f));
        wall.AddComponent<BoxCollider>().size =
            Vector3(1.0f) + Vector3(Next(), Next(), Next()) * 6.0f;
    }
    const int sight = kDefaultRaycastLayers & ~LayerBit(kCharactersLayer);
    int hits = 0;
    for (int round = 0; round < 6; ++round) {
        for (GameObject* mover : movers)
            mover->transform().SetPosition(mover->transform().position() + Around(2.0f));
        if (round == 2) {
            // Destroyed between casts: its body must not be tested any more.
            runtime.Destroy(*movers[20]);
            runtime.Destroy(*movers[21]);
            movers.erase(movers.begin() + 20, movers.begin() + 22);
        }
        if (round == 4) {
            GameObject& late = Object("Late");
            late.AddComponent<Rigidbody>().isKinematic = true;
            late.AddComponent<SphereCollider>().radius = 3.0f;
        }
        StepFrames(1);
        hits +=
            ExpectRaysMatchBullet(80, [&](int i) { return i % 4 ? sight : kDefaultRaycastLayers; });
    }
    EXPECT_GT(hits, 100);
}

// The pairs a step finds (with kept static overlaps for triggers that stood still, compound
// children tested one by one, and candidates listed by layer in place of tree walks) are the
// pairs Bullet's own contact tests find, step after step, while some triggers and bodies move,
// others stand, and static colliders are moved or change layers under triggers that stand.
TEST_F(PhysicsTest, TriggersMeetWhatBulletsOwnContactTestMeets) {
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    auto around = [&](float spread) {
        return Vector3(next() - 0.5f, next() - 0.5f, next() - 0.5f) * spread;
    };
    auto addShape = [&](GameObject& object, int kind, bool trigger) -> Collider& {
        Collider* collider = nullptr;
        switch (kind % 3) {
            case 0: {
                auto& box = object.AddComponent<BoxCollider>();
                box.size = Vector3(0.3f) + Vector3(next(), next(), next()) * 2.0f;
                collider = &box;
                break;
            }
            case 1: {
                auto& sphere = object.AddComponent<SphereCollider>();
                sphere.radius = 0.2f + next() * (trigger ? 3.0f : 1.0f);
                collider = &sphere;
                break;
            }
            default: {
                auto& capsule = object.AddComponent<CapsuleCollider>();
                capsule.radius = 0.2f + next() * 0.5f;
                capsule.height = next() * 3.0f;
                capsule.direction = kind % 3;
                collider = &capsule;
                break;
            }
        }
        collider->isTrigger = trigger;
        return *collider;
    };
    auto place = [&](GameObject& object, float spread) {
        object.transform().SetPosition(around(spread));
        object.transform().SetRotation(
            Quaternion(glm::radians(Vector3(next(), next(), next()) * 360.0f)));
    };
    std::vector<GameObject*> statics, movers, standers, standingTriggers;
    for (int i = 0; i < 40; ++i) {  // static solids
        GameObject& object = Object("Static" + std::to_string(i));
        place(object, 16.0f);
        addShape(object, i, false);
        if (i % 7 == 0) object.layer = kCharactersLayer;
        statics.push_back(&object);
    }
    for (int i = 0; i < 12; ++i) {  // kinematic compounds of three children
        GameObject& object = Object("Body" + std::to_string(i));
        place(object, 14.0f);
        object.AddComponent<Rigidbody>().isKinematic = true;
        if (i % 4 == 0) object.layer = kCharactersLayer;
        for (int c = 0; c < 3; ++c) {
            GameObject& part = Object("Body" + std::to_string(i) + "Part" + std::to_string(c));
            part.transform().SetParent(&object.transform());
            part.transform().SetLocalPosition(around(2.0f));
            part.layer = (i + c) % 5 == 0 ? kCharactersLayer : kDefaultLayer;
            addShape(part, i + c, false);
        }
        (i % 2 ? movers : standers).push_back(&object);
    }
    // A crowd on the characters' layer, each with a sight sphere that leaves the crowd out: its
    // spheres test the few others directly, by their bounds, instead of walking the trees.
    for (int i = 0; i < 160; ++i) {
        GameObject& person = Object("Person" + std::to_string(i));
        place(person, 24.0f);
        person.layer = kCharactersLayer;
        person.AddComponent<Rigidbody>().isKinematic = true;
        auto& capsule = person.AddComponent<CapsuleCollider>();
        capsule.radius = 0.3f;
        capsule.height = 1.8f;
        GameObject& sight = Object("Sight" + std::to_string(i));
        sight.transform().SetParent(&person.transform());
        sight.transform().SetLocalPosition({0.0f, 1.0f, 0.0f});
        sight.layer = kCharactersLayer;
        auto& sphere = sight.AddComponent<SphereCollider>();
        sphere.isTrigger = true;
        sphere.radius = 1.0f + next() * 3.0f;
        sphere.excludeLayers = LayerBit(kCharactersLayer);
        (i % 2 ? movers : standers).push_back(&person);
    }
    for (int i = 0; i < 20; ++i) {  // triggers: on bodies (some standing, some moving), static
        GameObject& object = Object("Trigger" + std::to_string(i));
        place(object, 14.0f);
        Collider& trigger = addShape(object, i, true);
        if (i % 3 != 1) trigger.excludeLayers = LayerBit(kCharactersLayer);
        if (i % 4 != 3) {
            object.AddComponent<Rigidbody>().isKinematic = true;
            (i % 2 ? movers : standers).push_back(&object);
            if (i % 2 == 0) standingTriggers.push_back(&object);
        }
    }

    // The reference: Bullet's contact tests as they stand, every candidate tested.
    struct Reference : btCollisionWorld::ContactResultCallback {
        const physics_internal::World& world;
        const physics_internal::ColliderRecord& self;
        std::vector<std::pair<uint64_t, uint64_t>>& pairs;
        Reference(const physics_internal::World& w, const physics_internal::ColliderRecord& s,
                  std::vector<std::pair<uint64_t, uint64_t>>& p)
            : world(w), self(s), pairs(p) {}
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int,
                                 int indexA, const btCollisionObjectWrapper* b, int,
                                 int indexB) override {
            if (point.getDistance() > 0.0f) return 0;
            const bool selfIsA = a->getCollisionObject() == self.object.get();
            auto* other =
                world.ColliderOf(selfIsA ? b->getCollisionObject() : a->getCollisionObject(),
                                 selfIsA ? indexB : indexA);
            if (!other || other == &self || (self.body && other->body == self.body)) return 0;
            const Collider& x = *self.collider;
            const Collider& y = *other->collider;
            if ((x.excludeLayers & LayerBit(y.gameObject().layer)) ||
                (y.excludeLayers & LayerBit(x.gameObject().layer)))
                return 0;
            if (!self.body && !other->body) return 0;
            pairs.emplace_back(std::min(self.id, other->id), std::max(self.id, other->id));
            return 0;
        }
    };
    auto reference = [&] {
        physics_internal::World& world = physics.world();
        std::vector<std::pair<uint64_t, uint64_t>> pairs;
        for (const auto& record : world.colliders) {
            if (!record->inTriggerWorld) continue;
            Reference test(world, *record, pairs);
            test.m_collisionFilterGroup = btBroadphaseProxy::DefaultFilter;
            test.m_collisionFilterMask = record->body ? btBroadphaseProxy::AllFilter
                                                      : btBroadphaseProxy::DefaultFilter |
                                                            btBroadphaseProxy::KinematicFilter;
            world.dynamics.contactTest(record->object.get(), test);
            test.m_collisionFilterMask =
                record->body ? btBroadphaseProxy::AllFilter : btBroadphaseProxy::DefaultFilter;
            world.triggers.contactTest(record->object.get(), test);
        }
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        return pairs;
    };
    // Bodies at rest where the triggers are (asleep, they settle in the broadphase's tree of
    // objects at rest among the static colliders).
    std::vector<Rigidbody*> sleepers;
    for (size_t i = 0; i < 8; ++i) {
        GameObject& parked = Object("Parked" + std::to_string(i));
        const GameObject& near = i % 2 ? *standingTriggers[i % standingTriggers.size()]
                                       : *statics[i];  // beside a static collider
        parked.transform().SetPosition(near.transform().position() + around(2.0f));
        addShape(parked, static_cast<int>(i), false);
        auto& body = parked.AddComponent<Rigidbody>();
        body.useGravity = false;
        sleepers.push_back(&body);
    }
    for (int i = 0; i < 20; ++i) {  // static triggers among them
        GameObject& zone = Object("Zone" + std::to_string(i));
        zone.transform().SetPosition(
            sleepers[static_cast<size_t>(i) % sleepers.size()]->transform().position() +
            around(3.0f));
        addShape(zone, i, true);
    }
    Steps(1);
    for (Rigidbody* body : sleepers) body->Sleep();
    size_t compared = 0;
    for (int step = 0; step < 30; ++step) {
        for (GameObject* mover : movers)
            mover->transform().SetPosition(mover->transform().position() + around(1.5f));
        // A static collider moves into a standing trigger, then changes layers there (which
        // the triggers that exclude the characters' layer notice).
        const size_t event = static_cast<size_t>(step / 5);
        GameObject& moved = *statics[event % statics.size()];
        if (step % 5 == 2) {
            const size_t into = (event * 3) % standingTriggers.size();
            moved.transform().SetPosition(standingTriggers[into]->transform().position());
        }
        if (step % 5 == 4)
            moved.layer = moved.layer == kCharactersLayer ? kDefaultLayer : kCharactersLayer;
        Steps(1);
        std::vector<std::pair<uint64_t, uint64_t>> found;
        for (const auto& pair : physics.world().overlaps)
            found.emplace_back(pair.key.a, pair.key.b);
        SCOPED_TRACE(step);
        ASSERT_EQ(found, reference());
        compared += found.size();
    }
    EXPECT_GT(compared, 1000u);  // the triggers do meet things
}

TEST_F(PhysicsTest, SphereCastStopsTheSphereItsRadiusShortOfWhatItMeets) {
    GameObject& wall = Box("Wall", {0, 0, 5}, {4, 4, 1});
    // A ray down the middle misses the post; the sphere's side meets the edge at x = 0.45.
    GameObject& post = Box("Post", {0.55f, 0, 2}, {0.2f, 4, 0.2f});
    Box("Zone", {0, 0, 1}, {4, 4, 0.2f}, true);
    const std::vector<RaycastHit> hits = physics.SphereCastAll({0, 0, 0}, 0.5f, {0, 0, 1}, 10.0f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject.get(), &post);
    EXPECT_NEAR(hits[0].distance, 1.9f - std::sqrt(0.25f - 0.45f * 0.45f),
                0.05f);  // shape margins round the edge
    EXPECT_EQ(hits[1].gameObject.get(), &wall);
    EXPECT_NEAR(hits[1].distance, 4.5f - 0.5f, 1e-2f);
    EXPECT_NEAR(hits[1].point.z, 4.5f, 1e-2f);
    EXPECT_TRUE(physics.SphereCastAll({0, 0, 0}, 0.5f, {0, 0, 1}, 3.9f).size() == 1u);
    EXPECT_TRUE(physics.SphereCastAll({0, 0, 0}, 0.5f, {0, 0, 0}, 10.0f).empty());
}

// The mask decides what a sweep meets, bodies of one layer and of mixed layers alike.
TEST_F(PhysicsTest, SphereCastsMeetOnlyTheLayersOfTheirMask) {
    GameObject& wall = Box("Wall", {0, 0, 5}, {4, 4, 1});
    GameObject& person = Box("Person", {0, 0, 1.2f}, {1, 2, 0.4f});
    person.layer = kCharactersLayer;
    Body(person, false).isKinematic = true;
    GameObject& mixed = Box("Mixed", {0, 0, 2.5f}, {1, 1, 0.2f});
    Body(mixed, false).isKinematic = true;
    GameObject& limb = Box("Limb", {0, 0, 2.5f}, {0.2f, 0.2f, 0.2f});
    limb.transform().SetParent(&mixed.transform());
    limb.layer = kCharactersLayer;
    Steps(1);
    const int all = kDefaultRaycastLayers;
    const int noCharacters = all & ~LayerBit(kCharactersLayer);
    const struct {
        int mask;
        std::vector<const GameObject*> met;
    } cases[] = {
        {all, {&person, &mixed, &limb, &wall}},
        {noCharacters, {&mixed, &wall}},
        {LayerBit(kCharactersLayer), {&person, &limb}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        std::vector<const GameObject*> met;
        for (const RaycastHit& hit :
             physics.SphereCastAll({0, 0, 0}, 0.3f, {0, 0, 1}, 10.0f, c.mask))
            met.push_back(hit.gameObject.get());
        std::sort(met.begin(), met.end());
        std::vector<const GameObject*> expected = c.met;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(met, expected);
    }
}

TEST_F(PhysicsTest, MeshCollidersAreCheckedAtLoad) {
    const ComponentType& type = TypeOf<MeshCollider>();
    MeshCollider mesh;
    auto problems = [&] {
        std::string all;
        for (const auto& check : type.checks) all += check(mesh);
        return all;
    };
    mesh.shape = "ramp";
    EXPECT_EQ(problems(), "");
    mesh.shape = "ramps";
    EXPECT_NE(problems().find("unknown built-in mesh 'ramps'"), std::string::npos);
    mesh.shape.clear();
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    mesh.triangles = {0, 2, 3};
    EXPECT_NE(problems().find("triangles[2] is 3"), std::string::npos);
    mesh.triangles = {0, 2};
    EXPECT_NE(problems().find("not a multiple of 3"), std::string::npos);
}

TEST_F(PhysicsTest, BuiltInClosedMeshesFaceOutwards) {
    for (const char* name : {"box", "ramp"}) {
        SCOPED_TRACE(name);
        std::vector<Vector3> v;
        std::vector<int> t;
        ASSERT_TRUE(MeshCollider::BuiltInMesh(name, v, t));
        Vector3 centroid(0.0f);
        for (const Vector3& p : v) centroid += p / static_cast<float>(v.size());
        for (size_t i = 0; i < t.size(); i += 3) {
            const Vector3 a = v[t[i]], b = v[t[i + 1]], c = v[t[i + 2]];
            EXPECT_GT(glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f - centroid), 0.0f);
        }
    }
}

// Two runs of the same pile give the same poses, bit for bit.
TEST(PhysicsDeterminism, SameInputsSameResults) {
    auto run = [] {
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        GameObject& ground = runtime.CreateObject("Ground");
        ground.AddComponent<BoxCollider>().size = {40, 1, 40};
        std::vector<GameObject*> crates;
        for (int i = 0; i < 40; ++i) {
            GameObject& crate = runtime.CreateObject("Crate");
            crate.transform().SetPosition({0.3f * static_cast<float>(i % 5),
                                           1.0f + 1.1f * static_cast<float>(i),
                                           0.2f * static_cast<float>(i % 3)});
            crate.transform().SetEulerAngles(
                {static_cast<float>(i * 7), static_cast<float>(i * 13), 0});
            if (i % 2)
                crate.AddComponent<BoxCollider>();
            else
                crate.AddComponent<CapsuleCollider>().radius = 0.3f;
            crate.AddComponent<Rigidbody>().mass = 1.0f + static_cast<float>(i % 4);
            crates.push_back(&crate);
        }
        for (int frame = 0; frame < 200; ++frame) runtime.Step(1.0f / 60.0f);
        std::vector<float> poses;
        for (GameObject* crate : crates) {
            const Vector3 p = crate->transform().position();
            const Quaternion q = crate->transform().rotation();
            poses.insert(poses.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return poses;
    };
    const std::vector<float> first = run();
    const std::vector<float> second = run();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    EXPECT_LT(first[1], 30.0f);  // something fell
}

}  // namespace
}  // namespace engine
