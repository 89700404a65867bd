/*
 * Steps a small world frame by frame and checks how cars, route followers and the follow camera
 * move in it. VehicleTest lays the ground and feeds the input axes from two of its own fields, so
 * a test works the pedals or the steering by assigning a float and then stepping. RouteTest adds a
 * route on top of that. The tests build their objects, step for a fixed time or until a condition
 * holds, and then mostly compare speed, position and tilt with bounds, keeping tight tolerances
 * for results that are plain geometry.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/box_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/vehicles/route_follower.h"
#include "engine/vehicles/vehicle_axes.h"
#include "engine/vehicles/vehicle_controller.h"
#include "engine/vehicles/vehicle_follow_camera.h"
#include "engine/vehicles/waypoint_circuit.h"

namespace engine {
namespace {

class VehicleTest : public testing::RuntimeFixture {
protected:
    // The axis source reads these afresh on each query, so a value holds through later steps until
    // the test assigns another.
    float vertical = 0.0f;
    float horizontal = 0.0f;

    void SetUp() override {
        runtime.Get<VehicleAxes>().source = [this](std::string_view axis) {
            return axis == "Vertical" ? vertical : axis == "Horizontal" ? horizontal : 0.0f;
        };
        GameObject& ground = Object("Ground");
        ground.AddComponent<MeshCollider>().shape = "plane";
        ground.transform().SetLocalScale({100, 1, 100});  // 1 km square
    }

    // A car as scenes build one: body, chassis box, four wheel children.
    VehicleController& Car(Vector3 position = {0, 0.5f, 0},
                           Quaternion rotation = IdentityRotation()) {
        GameObject& car = Object("Car");
        car.transform().SetPositionAndRotation(position, rotation);
        auto& body = car.AddComponent<Rigidbody>();
        // Low in the chassis box, which spans 0.4 to 1.2 m; raising it would make the car lean
        // more in the fast turn below.
        body.centerOfMass = {0, 0.45f, 0};
        auto& chassis = car.AddComponent<BoxCollider>();
        chassis.center = {0, 0.8f, 0};
        chassis.size = {1.8f, 0.8f, 4.2f};
        const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
        const Vector3 places[] = {
            {-0.8f, 0.35f, 1.3f}, {0.8f, 0.35f, 1.3f}, {-0.8f, 0.35f, -1.3f}, {0.8f, 0.35f, -1.3f}};
        for (int i = 0; i < 4; ++i) {
            GameObject& wheel = Object(names[i]);
            wheel.transform().SetParent(&car.transform(), false);
            wheel.transform().SetLocalPosition(places[i]);
        }
        // Added last, so that the body, the chassis and the four wheel children are already there
        // when the controller arrives.
        return car.AddComponent<VehicleController>();
    }
    // At 0.02 s a step, 50 steps are one second in the counts below.
    void Steps(int n) { StepFrames(n, 0.02f); }
    // Steps until `done` or `limit` steps; returns the steps taken.
    template <class Done>
    int StepUntil(Done done, int limit) {
        // The condition is tested before each step but not after the last one, so a return of
        // `limit` does not tell whether it came true at the very end. Callers therefore check the
        // state themselves afterwards.
        for (int i = 0; i < limit; ++i) {
            if (done()) return i;
            Steps(1);
        }
        return limit;
    }
};

TEST_F(VehicleTest, CarDrivesOnlyWhileEnabledAndItsEngineRuns) {
    VehicleController& car = Car();
    Steps(50);  // settle on the suspension
    EXPECT_EQ(car.groundedWheels(), 4);
    // The throttle stays at full from here to the end of the test, so what stops the car later is
    // the engine or the disabled controller, not a released pedal.
    vertical = 1.0f;
    Steps(100);
    EXPECT_LT(std::fabs(car.speedKmh()), 1.0f) << "engine not started";

    car.StartEngine();
    Steps(150);
    EXPECT_GT(car.speedKmh(), 40.0f);
    EXPECT_GT(car.transform().position().z, 15.0f);

    car.StopEngine();  // no drive: it rolls to a halt and stays
    Steps(1500);
    EXPECT_LT(std::fabs(car.speedKmh()), 0.5f);
    const float parkedAt = car.transform().position().z;

    car.StartEngine();
    // The engine is started again first, which leaves the disabled controller as the one thing
    // holding the car still.
    car.SetEnabled(false);
    Steps(100);
    EXPECT_NEAR(car.transform().position().z, parkedAt, 0.05f)
        << "disabled controllers do not drive";
}

// A layer in wheelExcludeLayers is not ground to the wheels: the body comes down onto it.
TEST_F(VehicleTest, WheelsPassThroughTheLayersTheyExcludeAndRideOnTheRest) {
    constexpr int kSlabLayer = 12;
    struct Case {
        const char* name;
        int wheelExcludeLayers;
        int grounded;
    };
    // The masks are bits, not layer numbers: LayerBit(3) leaves out a layer the slab is not on,
    // and so must change nothing.
    for (const Case& c : {Case{"rides on the slab", 0, 4},
                          Case{"rides on the slab, another layer left out", LayerBit(3), 4},
                          Case{"passes through the slab", LayerBit(kSlabLayer), 0}}) {
        SCOPED_TRACE(c.name);
        GameObject& slab = Object("Slab");
        slab.layer = kSlabLayer;
        slab.transform().SetPosition({0, 5, 0});
        slab.AddComponent<BoxCollider>().size = {20, 1, 20};  // top at 5.5 m
        VehicleController& car = Car({0, 5.6f, 0});
        car.wheelExcludeLayers = c.wheelExcludeLayers;
        Steps(100);
        EXPECT_EQ(car.groundedWheels(), c.grounded);
        // On its wheels the body stays clear of the slab; without them it lies on it.
        const float bodyBottom = car.transform().position().y + 0.4f;
        // The chassis box is centred 0.8 m up and 0.8 m high, so its underside is 0.4 m above the
        // car's origin. The bound of 5.6 m lies 0.1 m over the slab's top and parts a car on its
        // wheels from one lying on its body.
        if (c.grounded == 4)
            EXPECT_GT(bodyBottom, 5.6f);
        else
            EXPECT_LT(bodyBottom, 5.6f);
        // The next case builds its slab and car in the same places, so these have to be gone
        // before it starts.
        runtime.Destroy(slab);
        runtime.Destroy(car.gameObject());
        Steps(1);
    }
}

TEST_F(VehicleTest, ACarMadeWithItsEngineRunningDrivesAtOnce) {
    // As a scene load makes it: fields first, then Awake. Its wheels come from its fields.
    GameObject& object = Object("Car");
    // Held inactive while it is built, so that runEngineAtStart is set before the controller
    // wakes. The engine is then expected to run straight after activation, before a single step.
    object.SetActive(false);
    object.transform().SetPosition({0, 0.5f, 0});
    object.AddComponent<Rigidbody>().centerOfMass = {0, 0.45f, 0};
    auto& chassis = object.AddComponent<BoxCollider>();
    chassis.center = {0, 0.8f, 0};
    chassis.size = {1.8f, 0.8f, 4.2f};
    auto& car = object.AddComponent<VehicleController>();
    car.runEngineAtStart = true;
    object.SetActive(true);
    EXPECT_TRUE(car.engineRunning());
    vertical = 1.0f;
    Steps(150);
    EXPECT_GT(car.speedKmh(), 30.0f);
}

TEST_F(VehicleTest, ReverseAndSteeringFollowTheAxes) {
    VehicleController& car = Car();
    car.StartEngine();
    Steps(50);
    vertical = -1.0f;
    Steps(100);
    EXPECT_LT(car.speedKmh(), -5.0f);
    // Leaves 1 km/h of overshoot beyond the limit.
    EXPECT_GE(car.speedKmh(), -31.0f);  // maxReverseSpeed 30 km/h

    vertical = 0.0f;
    // The car is left to roll out of reverse first, so that the turn is measured from a near
    // standstill and driving forward.
    StepUntil([&] { return std::fabs(car.speedKmh()) < 0.2f; }, 1000);
    vertical = 1.0f;
    horizontal = 1.0f;  // right
    const Vector3 heading = car.transform().forward();
    Steps(60);
    // A positive angle about the up axis is a turn to the right, the same way as the positive
    // horizontal axis.
    EXPECT_GT(SignedAngle(heading, car.transform().forward(), vec3::up), 10.0f);
    EXPECT_GT(car.transform().position().x, 0.5f);
}

TEST_F(VehicleTest, HandlingStopsQuicklyAndStaysUprightInAFastTurn) {
    VehicleController& car = Car();
    car.StartEngine();
    Steps(50);
    vertical = 1.0f;
    StepUntil([&] { return car.speedKmh() >= 50.0f; }, 1000);
    ASSERT_GE(car.speedKmh(), 50.0f);

    // Full brake from 50 km/h.
    const Vector3 brakeStart = car.transform().position();
    // The same axis brakes a car that rolls forward and reverses one that stands, so stepping ends
    // as soon as the speed drops below 0.5 km/h.
    vertical = -1.0f;
    StepUntil([&] { return car.speedKmh() < 0.5f; }, 1000);
    const float stoppingDistance = Distance(brakeStart, car.transform().position());
    // 50 km/h is 13.9 m/s, so stopping within 12 m takes a mean deceleration of about 8 m/s².
    EXPECT_LT(stoppingDistance, 12.0f);
    EXPECT_GT(car.transform().up().y, 0.95f);

    // Full lock at 70 km/h for four seconds.
    vertical = 1.0f;
    StepUntil([&] { return car.speedKmh() >= 70.0f; }, 2000);
    ASSERT_GE(car.speedKmh(), 70.0f);
    horizontal = 1.0f;
    float lowestUp = 1.0f;
    const Vector3 heading = car.transform().forward();
    for (int i = 0; i < 200; ++i) {
        Steps(1);
        // Sampled at every step, so that a brief lean in mid-turn counts even if the car has
        // recovered by the end. An up.y of 0.85 is a tilt of about 32 degrees.
        lowestUp = std::min(lowestUp, car.transform().up().y);
    }
    EXPECT_GT(lowestUp, 0.85f);
    EXPECT_GT(Angle(heading, car.transform().forward()), 60.0f);  // it did turn
}

TEST_F(VehicleTest, CarOnItsRoofRightsItselfAfterThreeSeconds) {
    // Rolled by 180 degrees and turned by 30, so the heading can be told apart from a reset to
    // zero.
    VehicleController& car = Car({0, 2.0f, 0}, Euler(0, 30, 180));
    Steps(100);
    // Only two seconds have passed, too few for the righting even if they were counted from the
    // drop. The next 150 steps bring the total to five, enough for a car that landed within the
    // first two.
    ASSERT_LT(car.transform().up().y, -0.9f);
    Steps(150);  // three seconds after landing it is put back on its wheels
    EXPECT_GT(car.transform().up().y, 0.95f);
    EXPECT_NEAR(car.transform().eulerAngles().y, 30.0f, 2.0f);  // facing as it lay
}

class RouteTest : public VehicleTest {
protected:
    // An L-shaped route: 20 m north, then 20 m east.
    WaypointCircuit& Route() {
        GameObject& route = Object("Route");
        // The order of creation is the order of the route, since the circuit follows its children
        // in child order.
        for (Vector3 p : {Vector3(0, 0.5f, 0), Vector3(0, 0.5f, 20), Vector3(20, 0.5f, 20)}) {
            GameObject& point = Object("Point");
            point.transform().SetParent(&route.transform(), false);
            point.transform().SetLocalPosition(p);
        }
        return route.AddComponent<WaypointCircuit>();
    }
};

TEST_F(RouteTest, FollowerMovesAnObjectAlongTheRouteStopsAtTheEndAndRestarts) {
    WaypointCircuit& route = Route();
    EXPECT_FLOAT_EQ(route.Length(), 40.0f);
    GameObject& van = Object("Van");
    auto& follower = van.AddComponent<RouteFollower>();
    follower.circuit = Ref<WaypointCircuit>(route);
    follower.speed = 10.0f;
    // 150 steps of 0.02 s at 10 m/s make 30 m: the 20 m leg north and 10 m of the leg east. The
    // tolerance of 0.3 m is one and a half steps of travel.
    Steps(150);  // 3 s: 30 m along, on the second leg
    EXPECT_TRUE(ApproximatelyEqual(van.transform().position(), {10, 0.5f, 20}) ||
                Distance(van.transform().position(), {10, 0.5f, 20}) < 0.3f);
    EXPECT_NEAR(Angle(van.transform().forward(), vec3::right), 0.0f, 1.0f);
    // Another 20 m would lead 10 m past the end, so this checks that the follower stops exactly on
    // the last point.
    Steps(100);
    EXPECT_TRUE(follower.finished());
    EXPECT_LT(Distance(van.transform().position(), {20, 0.5f, 20}), 1e-3f);

    follower.Restart();
    // Checked without a step in between: Restart itself must put the object back at the start and
    // turn it along the first leg.
    EXPECT_FALSE(follower.finished());
    EXPECT_EQ(follower.progress(), 0.0f);
    EXPECT_LT(Distance(van.transform().position(), {0, 0.5f, 0}), 1e-4f);
    EXPECT_NEAR(Angle(van.transform().forward(), vec3::forward), 0.0f, 0.5f);
    Steps(50);
    EXPECT_GT(van.transform().position().z, 5.0f);  // on its way again
}

TEST_F(RouteTest, LoopingFollowerStartsAgainFromTheFirstPoint) {
    WaypointCircuit& route = Route();
    GameObject& van = Object("Van");
    auto& follower = van.AddComponent<RouteFollower>();
    follower.circuit = Ref<WaypointCircuit>(route);
    follower.speed = 10.0f;
    // The circuit stays open, so there is no leg back: after 40 m the van goes on from the first
    // point, not across the 28 m diagonal.
    follower.loop = true;
    Steps(225);  // 4.5 s: 45 m = the whole 40 m and 5 m again
    EXPECT_FALSE(follower.finished());
    EXPECT_LT(Distance(van.transform().position(), {0, 0.5f, 5}), 0.3f);
}

TEST_F(RouteTest, FollowerDrivesAVehicleRoundTheRoute) {
    WaypointCircuit& route = Route();
    VehicleController& van = Car();
    auto& follower = van.gameObject().AddComponent<RouteFollower>();
    follower.circuit = Ref<WaypointCircuit>(route);
    // The test neither starts the engine nor moves an axis, so the drive has to come from the
    // follower.
    follower.speed = 8.0f;
    StepUntil([&] { return follower.finished(); }, 1500);
    EXPECT_TRUE(follower.finished());
    // Far looser than for the plain object above, because a car is steered and braked toward the
    // point instead of being placed on it.
    EXPECT_LT(Distance(van.transform().position(), {20, 0.5f, 20}), 4.0f);
    Steps(200);
    EXPECT_LT(std::fabs(van.speedKmh()), 1.0f);  // brought to a halt at the end
}

TEST_F(VehicleTest, FollowCameraSnapsBehindItsTargetThenChasesSmoothly) {
    GameObject& target = Object("Target");
    target.transform().SetPosition({10, 0, 10});
    GameObject& cameraObject = Object("Camera");
    auto& camera = cameraObject.AddComponent<VehicleFollowCamera>();
    camera.target = Ref<GameObject>(target);
    camera.distance = 3.0f;
    camera.height = 2.0f;
    camera.heightOffset = 2.0f;
    StepFrames(1);
    // Three metres behind a target at z = 10 that faces along z, and two metres above it. One
    // frame is enough because the first placement is not damped.
    EXPECT_LT(Distance(cameraObject.transform().position(), {10, 2, 7}), 1e-4f);
    // Looking at the target raised by heightOffset: level, straight ahead.
    EXPECT_LT(Distance(cameraObject.transform().forward(), vec3::forward), 1e-4f);

    target.transform().SetEulerAngles({0, 90, 0});  // the target turns right
    StepFrames(1);
    const float angleAfterOneFrame = cameraObject.transform().eulerAngles().y;
    EXPECT_GT(angleAfterOneFrame, 1.0f);
    // Bounded on both sides: the camera must have begun to turn, yet not have jumped to 90
    // degrees.
    EXPECT_LT(angleAfterOneFrame, 30.0f);
    StepSeconds(5.0f);
    // Behind a target facing along x, the three metres now come off x.
    EXPECT_LT(Distance(cameraObject.transform().position(), {7, 2, 10}), 0.05f);
}

}  // namespace
}  // namespace engine
