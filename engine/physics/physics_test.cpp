/*
 * Exercises the physics service from the outside: small scenes are built, the runtime is stepped,
 * and poses, query results and log lines are compared with values worked out from the geometry.
 * EventLog turns trigger and collision callbacks into text, so event tests count lines or compare
 * their order. Steps last 0.02 s where distances are derived from speeds. Most scenes use the
 * fixture's runtime; tests that go through several cases or compare whole runs create a fresh one
 * each time, so that nothing carries over.
 */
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
#include "engine/physics/physics_test_fixture.h"
#include "engine/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

// A layer of moving bodies (as the game's characters are) that some queries leave out.
constexpr int kBodiesLayer = 8;

// Writes every trigger and contact event it receives to the log as
// "<own object> <Event> <other collider's object>".
struct EventLog : Component {
    void OnTriggerEnter(Collider& other) { Write("Enter", other); }
    void OnTriggerStay(Collider& other) { Write("Stay", other); }
    void OnTriggerExit(Collider& other) { Write("Exit", other); }
    void OnCollisionEnter(Collision& collision) {
        // Only the latest contact is kept, for tests that look at its point and normal.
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
        // Deactivating here takes a collider out while events are still being handed out.
        waypoint.gameObject().SetActive(false);
    }
};

// The car has no collider of its own, only a child that has one. Events must reach the gate, the
// bumper and the car as the body's object, while the gate's side names the bumper and not the car.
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
    // The limits are the gate's half width of 0.5 plus the bumper's 0.25.
    body.SetVelocity({10, 0, 0});  // 0.2 m per step: inside from x = -0.75 to 0.75

    // Thirty steps cover 6 m, from x = -3 to 3, which is well clear of the gate again.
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
    // The 1.5 m inside take about seven steps, so five leaves some slack.
    EXPECT_GE(count("Car Stay Gate"), 5);
    EXPECT_EQ(count("Car Stay Gate"), count("Gate Stay Bumper"));
    // Enter comes first and Exit last.
    const auto first = std::find(lines.begin(), lines.end(), "Car Enter Gate");
    const auto stay = std::find(lines.begin(), lines.end(), "Car Stay Gate");
    const auto exit = std::find(lines.begin(), lines.end(), "Car Exit Gate");
    // Iterators of one vector compare by position, which here is the order in which the lines were
    // written.
    EXPECT_LT(first, stay);
    EXPECT_LT(stay, exit);
}

// Zone overlaps a static solid and another static trigger from the start and must stay silent. The
// same zone does report a trigger that belongs to a body.
TEST_F(PhysicsTest, StaticCollidersRaiseNoEventsButTriggersMeetingTriggersDo) {
    GameObject& zone = Box("Zone", {0, 0, 0}, {2, 2, 2}, true);
    zone.AddComponent<EventLog>();
    Box("Wall", {0.9f, 0, 0}).AddComponent<EventLog>();  // static solid in a static trigger
    Box("OtherZone", {-0.5f, 0, 0}, {1, 1, 1}, true)
        .AddComponent<EventLog>();                                            // static trigger too
    // Its lower face is at y = 2.75, clear of the zone's top at y = 1.
    GameObject& player = Box("Player", {0, 3, 0}, {0.5f, 0.5f, 0.5f}, true);  // a body's trigger
    player.AddComponent<EventLog>();
    Body(player, false);
    Steps(3);
    EXPECT_TRUE(runtime.log.Lines().empty());

    // The player now spans x from -0.25 to 0.25. That is inside Zone and overlaps OtherZone, which
    // ends at x = 0, but stops short of Wall, which begins at x = 0.4.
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
    // Everything placed below lies within 5 m of the sight, so distance excludes nothing and the
    // layers alone decide.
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
    // The exclusion here is on the other side: the sphere doesn't exclude Zone's layer, but Zone
    // excludes the sphere's.
    zone.GetComponent<BoxCollider>()->excludeLayers = LayerBit(kDefaultLayer);
    GameObject& player = Box("Player", {0, 0, 3});
    Body(player, false);

    Steps(2);
    EXPECT_TRUE(Logged("Sight Enter Player"));
    // Mixed is met through its head, on the default layer, while its leg on the excluded layer
    // stays unreported.
    EXPECT_TRUE(Logged("Sight Enter MixedHead"));
    for (const char* left : {"Arm", "Leg", "Zone", "MixedLeg"}) {
        EXPECT_FALSE(Logged(std::string("Sight Enter ") + left)) << left;
    }
}

// Two parts of one car enter the waypoint in the same step, and the car's first handler
// deactivates it. The pair with the second part must then raise nothing more.
TEST_F(PhysicsTest, ColliderTakenOutByAnEarlierEventGetsNoFurtherEventsInThatDispatch) {
    GameObject& waypoint = Box("Waypoint", {0, 0, 0}, {2, 2, 2}, true);
    waypoint.AddComponent<EventLog>();
    GameObject& car = Object("Car");
    // Added before EventLog, and both sit on the same object. The single "Car Enter Waypoint" line
    // shows that the second component still hears the event the first one reacted to.
    car.AddComponent<TakesWaypoints>();
    car.AddComponent<EventLog>();
    car.transform().SetPosition({0, 5, 0});
    Body(car, false);
    // The parts are 0.4 wide and centred 0.6 apart, so they don't touch, yet both fit inside the
    // waypoint, which is 2 wide.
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

// Colliders and bodies taken out leave gaps that are closed up before the next step: those
// that stay keep their order of registration (their pairs' events come in it), those brought
// back join at the end, and the counts follow.
TEST_F(PhysicsTest, CollidersTakenOutAndBroughtBackKeepTheOthersInOrder) {
    std::vector<GameObject*> gates;
    // The gates all lie in the same place, so one walker enters them in a single step and the
    // order of the lines shows the order of the records.
    for (int i = 0; i < 8; ++i) {
        GameObject& gate = Box("Gate" + std::to_string(i), {0, 0, 0}, {2, 2, 2}, true);
        gate.AddComponent<EventLog>();
        gates.push_back(&gate);
    }
    std::vector<GameObject*> walkers;
    for (int i = 0; i < 4; ++i) {
        // The walkers stand at y = 10, 13, 16 and 19, far above the gates, whose tops are at y =
        // 1.
        GameObject& walker = Box("Walker" + std::to_string(i), {0, 10.0f + 3.0f * i, 0});
        Body(walker, false).isKinematic = true;
        walkers.push_back(&walker);
    }
    Steps(1);
    ASSERT_EQ(physics.colliderCount(), 12u);
    ASSERT_EQ(physics.bodyCount(), 4u);
    runtime.Destroy(*gates[1]);
    gates[4]->SetActive(false);
    runtime.Destroy(*walkers[0]);
    walkers[2]->SetActive(false);
    StepFrames(1, 0.02f);  // the destruction applies at the end of the frame
    // Six of the eight gates and two of the four walkers remain.
    EXPECT_EQ(physics.colliderCount(), 8u);
    EXPECT_EQ(physics.bodyCount(), 2u);
    gates[4]->SetActive(true);  // back, after the others
    walkers[1]->transform().SetPosition({0, 0, 0});
    // Clearing the log leaves only the events of the next step to compare.
    runtime.log.Clear();
    Steps(1);
    std::vector<std::string> enters;
    for (const std::string& line : Lines())
        if (line.find("Enter") != std::string::npos) enters.push_back(line);
    const std::vector<std::string> expected = {
        "Gate0 Enter Walker1", "Gate2 Enter Walker1", "Gate3 Enter Walker1", "Gate5 Enter Walker1",
        "Gate6 Enter Walker1", "Gate7 Enter Walker1", "Gate4 Enter Walker1"};
    EXPECT_EQ(enters, expected);
    // The gate that came back makes it seven gates and two walkers.
    EXPECT_EQ(physics.colliderCount(), 9u);
    RaycastHit hit;
    // Walker2 stood at y = 16 and Walker3 stands at y = 19. The second ray shows that the
    // remaining records still lead to the right object after the gaps were closed.
    EXPECT_FALSE(physics.Raycast({0, 16, -5}, {0, 0, 1}, hit, 10.0f)) << "Walker2 is out";
    EXPECT_TRUE(physics.Raycast({0, 19, -5}, {0, 0, 1}, hit, 10.0f));
    EXPECT_EQ(hit.gameObject.get(), walkers[3]);
}

// What an overlap does when one side leaves it other than by moving apart.
TEST_F(PhysicsTest, LeavingAnOverlapRaisesExitOnTheSideThatStays) {
    enum class Leave { DisableCollider, Deactivate, Destroy, Teleport };
    for (Leave leave :
         {Leave::DisableCollider, Leave::Deactivate, Leave::Destroy, Leave::Teleport}) {
        SCOPED_TRACE(static_cast<int>(leave));
        // A fresh runtime for each way of leaving lets the log counts start from nothing.
        ownedRuntime = NewRuntime();
        Runtime& r = *ownedRuntime;
        GameObject& zone = r.CreateObject("Zone");
        zone.AddComponent<BoxCollider>().isTrigger = true;
        zone.AddComponent<EventLog>();
        GameObject& visitor = r.CreateObject("Visitor");
        // Half the zone's size and at the same place, so the visitor overlaps it from the first
        // step.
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
        // The second step would show an Exit that was raised again, as the count must stay at one.
        r.Step(0.02f);
        EXPECT_EQ(r.log.Count("Zone Exit Visitor"), 1u);
        // A visitor that left the simulation hears nothing; one that moved away does.
        EXPECT_EQ(r.log.Count("Visitor Exit Zone"), leave == Leave::Teleport ? 1u : 0u);

        // Only these two can be undone on the spot: a destroyed visitor is gone and a teleported
        // one is elsewhere.
        if (leave == Leave::DisableCollider || leave == Leave::Deactivate) {
            // Coming back while still overlapping is a new entry.
            visitor.GetComponent<BoxCollider>()->SetEnabled(true);
            // Both switches are set whatever the case was; the one that wasn't turned off simply
            // stays on.
            visitor.SetActive(true);
            r.Step(0.02f);
            EXPECT_EQ(r.log.Count("Zone Enter Visitor"), 2u);
        }
    }
    ownedRuntime = NewRuntime();
}

// The crate falls 2.5 m and then rests on the plane for most of the 3 s. Lasting contact must not
// raise further collision events, so each side reports exactly one.
TEST_F(PhysicsTest, FallingBoxLandsWritesItsPoseAndReportsOneCollision) {
    GameObject& ground = Object("Ground");
    ground.AddComponent<MeshCollider>().shape = "plane";
    ground.AddComponent<EventLog>();
    GameObject& crate = Box("Crate", {0, 3, 0});
    auto& crateLog = crate.AddComponent<EventLog>();
    Body(crate);
    Steps(150);
    // At rest the centre is half the crate's height above the plane.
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
        // The transform is set before each step, 0.06 m further each time, which amounts to 3 m/s.
        pusher.transform().SetPosition({-2.0f + 0.06f * static_cast<float>(i), 0.5f, 0});
        Steps(1);
    }
    // The last of the fifty positions is -2 + 0.06 * 49 = 0.94. The pusher's front face is then at
    // 1.44, so a ball beyond 1.5 has its centre ahead of that face.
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
    // The last position is -4 + 0.12 * 59 = 3.08. By then the van's rear at 2.58 is past the
    // zone's edge at x = 1, and its front at 3.58 has reached the crate's near face at 3.5, so
    // contact comes only in the last steps.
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
    // Ten steps of 0.02 s at 1 m/s.
    EXPECT_NEAR(crate.transform().position().x, 0.2f, 1e-4f);
    crate.transform().SetPosition({50, 0, 0});
    Steps(1);
    // The step carries on from the new place, adding its own 0.02 m. The jump of nearly 50 m must
    // not be taken for speed, which the velocity check below confirms.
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
        // The first step puts the body into the world, so that the change below meets a body that
        // already exists there.
        rt.Step(0.02f);
        // Compared as a string because == on two char pointers would compare addresses.
        if (std::string(c.change) == "mass") {
            body.mass = 5.0f;
        } else {
            body.isKinematic = !c.kinematicAtFirst;
        }
        crate.transform().SetPosition({20, 0, 0});
        rt.Step(0.02f);
        // A second step shows that the body stays where it was rebuilt and doesn't drift back to
        // its old place.
        rt.Step(0.02f);
        RaycastHit hit;
        EXPECT_TRUE(rt.Get<Physics>().Raycast({20, 5, 0}, {0, -1, 0}, hit, 10.0f)) << c.change;
        // A ray at the old place finds a body that was left behind there.
        EXPECT_FALSE(rt.Get<Physics>().Raycast({0, 5, 0}, {0, -1, 0}, hit, 10.0f)) << c.change;
        EXPECT_NEAR(crate.transform().position().x, 20.0f, 1e-4f) << c.change;
    }
}

// Fields are written directly, with no call to announce the change; the following steps have to
// notice it.
TEST_F(PhysicsTest, FieldsChangedByCodeApplyAtTheNextStep) {
    GameObject& light = Box("Light", {0, 10, 0});
    Rigidbody& body = Body(light, false);
    Steps(10);
    EXPECT_FLOAT_EQ(light.transform().position().y, 10.0f);
    body.useGravity = true;
    Steps(10);
    // At a gravity of about 9.8, falling for 0.2 s covers roughly 0.2 m, twice what is asked for
    // here.
    EXPECT_LT(light.transform().position().y, 9.9f);
    // 1000 * 0.02 is far above 1, so the drag turns into full damping.
    body.drag = 1000.0f;  // stops it within a step
    Steps(2);
    // The tolerance leaves room for the speed that a single step of gravity can add, about 0.196
    // m/s.
    EXPECT_NEAR(body.velocity().y, 0.0f, 0.2f);
}

// No step is taken between building the scene and casting, so the queries have to find colliders
// that were only just added.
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

    // A null expected object stands for a miss, and the distance is then not looked at.
    struct Case {
        const char* name;
        Vector3 origin, direction;
        float maxDistance;
        int mask;
        const GameObject* expected;
        float distance;
    };
    // A box 1 deep at z = 5 has its front face at 4.5, and at scale 2 at 4.0. The direction of
    // length 2 in the first case shows that distances don't depend on its length. A ray starting
    // inside the wall passes it and meets Far's face at 9.5, which is 4.5 away. The plane is hit
    // from above only, and a zero direction hits nothing.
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
        // A miss must leave the record empty, not holding the wall and point put into it above.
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
        // These rays meet their faces squarely, so the normal points straight back along the ray.
        EXPECT_NEAR(glm::dot(hit.normal, Normalized(c.direction)), -1.0f, 1e-3f);
        EXPECT_EQ(hit.transform(), &c.expected->transform());
    }
}

// The truck has no collider itself; its two children together form the body's shape. A hit has to
// be led back from the part that was struck to its own collider, while the rigidbody is the
// parent's.
TEST_F(PhysicsTest, RayHitOnACompoundNamesTheChildColliderAndItsBody) {
    GameObject& truck = Object("Truck");
    Rigidbody& body = Body(truck, false);
    GameObject& cab = Box("Cab", {0, 0, 3});
    cab.transform().SetParent(&truck.transform());
    Box("Trailer", {0, 0, -3}, {1, 1, 4}).transform().SetParent(&truck.transform());
    RaycastHit hit;
    // The ray comes down at z = 3, where only the cab stands, as the trailer ends at z = -1.
    ASSERT_TRUE(physics.Raycast({0, 10, 3}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject.get(), &cab);
    EXPECT_EQ(hit.rigidbody.get(), &body);
    EXPECT_EQ(hit.collider.get(), cab.GetComponent<BoxCollider>());
    EXPECT_EQ(cab.GetComponent<BoxCollider>()->attachedRigidbody(), &body);
    // Hits are counted per collider and not per body: the ray along z passes through both cab and
    // trailer.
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

    // Only the parent changes here. No component is added or removed, so the new owner has to be
    // found from the hierarchy alone.
    crate.transform().SetParent(&van.transform());
    Steps(1);
    EXPECT_EQ(collider.attachedRigidbody(), &vanBody);
    RaycastHit hit;
    // The ray starts above wherever the crate stands now and must name the new body, which shows
    // that the queries follow the change as well as attachedRigidbody.
    ASSERT_TRUE(physics.Raycast(crate.transform().position() + Vector3(0, 10, 0), {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody.get(), &vanBody);

    crate.transform().SetParent(nullptr);
    Steps(1);
    // With no body above it, the crate becomes a static collider.
    EXPECT_EQ(collider.attachedRigidbody(), nullptr);

    // A body added above a static collider takes it; disabled, it leaves it static again.
    crate.transform().SetParent(&truck.transform());
    // Disabled before the step, so the crate has a parent with a Rigidbody that must not count as
    // its owner yet.
    truckBody.SetEnabled(false);
    Steps(1);
    EXPECT_EQ(collider.attachedRigidbody(), nullptr);
    truckBody.SetEnabled(true);
    Steps(1);
    EXPECT_EQ(collider.attachedRigidbody(), &truckBody);
    ASSERT_TRUE(physics.Raycast(crate.transform().position() + Vector3(0, 10, 0), {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody.get(), &truckBody);
}

// The distance of a sweep is how far the sphere's centre travels, so a flat wall is met one radius
// early. The trigger in the way must not appear among the hits.
TEST_F(PhysicsTest, SphereCastStopsTheSphereItsRadiusShortOfWhatItMeets) {
    GameObject& wall = Box("Wall", {0, 0, 5}, {4, 4, 1});
    // A ray down the middle misses the post; the sphere's side meets the edge at x = 0.45.
    GameObject& post = Box("Post", {0.55f, 0, 2}, {0.2f, 4, 0.2f});
    Box("Zone", {0, 0, 1}, {4, 4, 0.2f}, true);
    const std::vector<RaycastHit> hits = physics.SphereCastAll({0, 0, 0}, 0.5f, {0, 0, 1}, 10.0f);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject.get(), &post);
    // The sphere touches the edge at x = 0.45 when its centre is sqrt(0.25 - 0.2025), about 0.218,
    // short of the post's front at z = 1.9, so after about 1.68.
    EXPECT_NEAR(hits[0].distance, 1.9f - std::sqrt(0.25f - 0.45f * 0.45f),
                0.05f);  // shape margins round the edge
    EXPECT_EQ(hits[1].gameObject.get(), &wall);
    EXPECT_NEAR(hits[1].distance, 4.5f - 0.5f, 1e-2f);
    // The point lies on the wall's face, not at the sphere's centre.
    EXPECT_NEAR(hits[1].point.z, 4.5f, 1e-2f);
    // The wall needs a travel of 4.0, so 3.9 reaches only the post.
    EXPECT_TRUE(physics.SphereCastAll({0, 0, 0}, 0.5f, {0, 0, 1}, 3.9f).size() == 1u);
    EXPECT_TRUE(physics.SphereCastAll({0, 0, 0}, 0.5f, {0, 0, 0}, 10.0f).empty());
}

// The mask decides what a sweep meets, bodies of one layer and of mixed layers alike.
TEST_F(PhysicsTest, SphereCastsMeetOnlyTheLayersOfTheirMask) {
    GameObject& wall = Box("Wall", {0, 0, 5}, {4, 4, 1});
    GameObject& person = Box("Person", {0, 0, 1.2f}, {1, 2, 0.4f});
    person.layer = kBodiesLayer;
    Body(person, false).isKinematic = true;
    // This body has colliders on two layers, as the limb below is its child on another layer. A
    // mask must pick single colliders out of it and neither take nor leave the body as a whole.
    GameObject& mixed = Box("Mixed", {0, 0, 2.5f}, {1, 1, 0.2f});
    Body(mixed, false).isKinematic = true;
    GameObject& limb = Box("Limb", {0, 0, 2.5f}, {0.2f, 0.2f, 0.2f});
    limb.transform().SetParent(&mixed.transform());
    limb.layer = kBodiesLayer;
    // The step brings the bodies into the world as they stand, with the limb already under its
    // parent.
    Steps(1);
    const int all = kDefaultRaycastLayers;
    // The default mask without the one bit of the bodies' layer.
    const int noCharacters = all & ~LayerBit(kBodiesLayer);
    const struct {
        int mask;
        std::vector<const GameObject*> met;
    } cases[] = {
        {all, {&person, &mixed, &limb, &wall}},
        {noCharacters, {&mixed, &wall}},
        {LayerBit(kBodiesLayer), {&person, &limb}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        std::vector<const GameObject*> met;
        for (const RaycastHit& hit :
             physics.SphereCastAll({0, 0, 0}, 0.3f, {0, 0, 1}, 10.0f, c.mask))
            met.push_back(hit.gameObject.get());
        // Mixed and its limb have their front faces at the same depth, so their order isn't
        // tested. Both lists are sorted by address and compared as sets.
        std::sort(met.begin(), met.end());
        std::vector<const GameObject*> expected = c.met;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(met, expected);
    }
}

TEST_F(PhysicsTest, MeshCollidersAreCheckedAtLoad) {
    const ComponentType& type = TypeOf<MeshCollider>();
    MeshCollider mesh;
    // Joins the messages of the checks registered for the type, so an empty string means that the
    // mesh has no problem. Neither a world nor a game object is needed.
    auto problems = [&] {
        std::string all;
        for (const auto& check : type.checks) all += check(mesh);
        return all;
    };
    mesh.shape = "ramp";
    EXPECT_EQ(problems(), "");
    mesh.shape = "ramps";
    EXPECT_NE(problems().find("unknown built-in mesh 'ramps'"), std::string::npos);
    // The built-in name is cleared so that the collider's own vertices and triangles are what gets
    // checked.
    mesh.shape.clear();
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Three vertices allow the indices 0 to 2, so the last entry is one too high.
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
        // The average of the vertices lies inside a convex solid and serves as the point that
        // faces must turn away from.
        Vector3 centroid(0.0f);
        for (const Vector3& p : v) centroid += p / static_cast<float>(v.size());
        for (size_t i = 0; i < t.size(); i += 3) {
            const Vector3 a = v[t[i]], b = v[t[i + 1]], c = v[t[i + 2]];
            // The cross product gives the normal that follows from the order of the corners. A
            // positive dot product with the line from the centre to the middle of the face means
            // that it points outwards; swapping two corners would turn the sign.
            EXPECT_GT(glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f - centroid), 0.0f);
        }
    }
}

// Two runs of the same pile give the same poses, bit for bit.
TEST(PhysicsDeterminism, SameInputsSameResults) {
    // Builds, runs and drops a whole runtime, so the second run can't inherit anything from the
    // first. Everything in the scene is computed from the index i, with no random input.
    auto run = [] {
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        GameObject& ground = runtime.CreateObject("Ground");
        ground.AddComponent<BoxCollider>().size = {40, 1, 40};
        std::vector<GameObject*> crates;
        for (int i = 0; i < 40; ++i) {
            GameObject& crate = runtime.CreateObject("Crate");
            // Small sideways offsets make the crates topple against each other instead of stacking
            // neatly: crate 7 starts at (0.6, 8.7, 0.2). Many contacts in a changing order are
            // what would bring out a difference.
            crate.transform().SetPosition({0.3f * static_cast<float>(i % 5),
                                           1.0f + 1.1f * static_cast<float>(i),
                                           0.2f * static_cast<float>(i % 3)});
            crate.transform().SetEulerAngles(
                {static_cast<float>(i * 7), static_cast<float>(i * 13), 0});
            // Boxes and capsules alternate, and the masses run from 1 to 4, so that the pile mixes
            // kinds of contact.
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
            // Seven floats per crate, in order of creation: 280 for the forty crates.
            poses.insert(poses.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return poses;
    };
    const std::vector<float> first = run();
    const std::vector<float> second = run();
    ASSERT_EQ(first.size(), second.size());
    // Comparing the bytes allows no tolerance at all: even 0 and -0 would count as different.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    EXPECT_LT(first[1], 30.0f);  // something fell
}

}  // namespace
}  // namespace engine
