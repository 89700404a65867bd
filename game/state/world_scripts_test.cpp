/*
 * Tests the small world scripts: money pickups, vehicle selection, the van's end, the traffic
 * light and the water. The tests mostly build bare objects and call the collision and trigger
 * handlers directly, so no physics step has to bring about a contact. Results are read from the
 * shared statics, the tags, the log and references that turn false once their object is destroyed.
 * Frames are stepped only where a script needs its start, a delay or a destruction to take place.
 */
#include "engine/physics/box_collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/services/frame_services.h"
#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "game/missions/level1_manager.h"
#include "game/missions/mission1.h"
#include "game/state/game_manager.h"
#include "game/state/money_script.h"
#include "game/state/traffic_light.h"
#include "game/state/van_script.h"
#include "game/state/vehicle_collider.h"
#include "game/state/vehicle_script.h"
#include "game/state/water_collide.h"

namespace game {
namespace {

using engine::GameObject;

class WorldScriptsTest : public engine::testing::RuntimeFixture {
protected:
    // Returned by reference, so a test can both set up the shared state and read what a handler
    // wrote to it.
    GameManager::Statics& shared() { return runtime.statics<GameManager>(); }

    engine::BoxCollider& ColliderOn(GameObject& object) {
        return object.AddComponent<engine::BoxCollider>();
    }

    // Makes a pickup of a known value. The order matters: the component starts and draws its own
    // value during the stepped frame, so a value written before that frame would be replaced by
    // the draw.
    GameObject& Pickup(int value) {
        GameObject& money = Object("Money(Clone)");
        money.SetActive(false);
        money.AddComponent<MoneyScript>();
        money.SetActive(true);
        StepFrames(1);  // it draws its value when it starts
        money.GetComponent<MoneyScript>()->moneyValue = value;
        return money;
    }

    // Fills in only the object and its transform; a handler that reads anything else from the
    // collision needs more set here. It keeps pointers, so `other` must outlive the result.
    engine::Collision CollisionWith(GameObject& other) {
        engine::Collision collision;
        collision.gameObject = &other;
        collision.transform = &other.transform();
        return collision;
    }
};

// The first two checks hold the range, the last two that draws come near both of its ends. If the
// 190 values are equally likely, 400 draws miss the ten lowest with a chance of (180/190)^400,
// about 4 in 10 billion, so the random draw hardly ever fails the test.
TEST_F(WorldScriptsTest, MoneyValuesAreDrawnFrom10To199) {
    int lowest = 1000, highest = -1;
    for (int i = 0; i < 400; ++i) {
        GameObject& money = Object("Money(Clone)");
        // The comma operator runs left to right: add the component, step the frame in which it
        // draws, then read the value.
        const int value = (money.AddComponent<MoneyScript>(), StepFrames(1),
                           money.GetComponent<MoneyScript>()->moneyValue);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        runtime.Destroy(money);
    }
    EXPECT_GE(lowest, 10);
    EXPECT_LE(highest, 199);
    EXPECT_LT(lowest, 20);
    EXPECT_GT(highest, 189);
}

// The collider sits on a child while VehicleScript sits on the root. The tag test looks at the
// child, but the selection and the new tag go to the root.
TEST_F(WorldScriptsTest, VehicleColliderSelectsTheVisitorsRoot) {
    GameObject& zone = Object("Zone");
    auto& vc = zone.AddComponent<VehicleCollider>();
    GameObject& car = Object("Car");
    car.tag = "Vehicle";
    car.AddComponent<VehicleScript>();
    GameObject& body = Object("Body");
    body.tag = "Vehicle";
    body.transform().SetParent(&car.transform());
    auto& bodyCollider = ColliderOn(body);

    vc.OnTriggerStay(bodyCollider);
    EXPECT_TRUE(Logged("Vehicle: Car"));
    EXPECT_EQ(shared().vehicle.get(), &car);
    EXPECT_EQ(car.tag, "Player");
    vc.OnTriggerStay(bodyCollider);
    EXPECT_EQ(LogCount("Vehicle: Car"), 2u)
        << "the child keeps its own tag, so it matches every step";

    // A visitor that is its own root stops matching once tagged "Player".
    GameObject& van = Object("Van");
    van.tag = "Vehicle";
    van.AddComponent<VehicleScript>();
    auto& vanCollider = ColliderOn(van);
    vc.OnTriggerStay(vanCollider);
    vc.OnTriggerStay(vanCollider);
    EXPECT_EQ(LogCount("Vehicle: Van"), 1u);

    // The child is passed again on leaving, and again it is the root that gets its tag changed,
    // this time back to "Vehicle".
    vc.OnTriggerExit(bodyCollider);
    EXPECT_EQ(car.tag, "Vehicle");
    EXPECT_FALSE(shared().vehicle);
}

// Only a vehicle's solid colliders select or get retagged: the ground under the car, a
// character walking through, a trigger volume (a character's sight) or a pickup leaving do not
// touch the selection; nor does anything while the player drives.
TEST_F(WorldScriptsTest, VehicleColliderHearsOnlyVehicleBodiesAndNothingWhileDriving) {
    auto& vc = Object("Zone").AddComponent<VehicleCollider>();
    GameObject& selected = Object("Selected");
    selected.tag = "Vehicle";
    selected.AddComponent<VehicleScript>();

    GameObject& ground = Object("Ground");
    GameObject& walker = Object("Walker");
    walker.tag = "Player";
    GameObject& watcher = Object("Watcher");
    GameObject& sight = Object("Sight");
    sight.transform().SetParent(&watcher.transform());
    watcher.AddComponent<VehicleScript>();  // even on a vehicle, a trigger volume is no body
    sight.tag = "Vehicle";
    auto& sightVolume = ColliderOn(sight);
    sightVolume.isTrigger = true;
    GameObject& taggedProp = Object("TaggedProp");  // tagged "Vehicle" by a mistake, no vehicle
    taggedProp.tag = "Vehicle";

    // On stay, the ground and the walker fail the tag test, the sight volume fails as a trigger,
    // and the tagged prop fails because its root has no VehicleScript. On exit the visitor's tag
    // is not consulted, so the body test alone must turn all four away.
    engine::Collider* visitors[] = {&ColliderOn(ground), &ColliderOn(walker), &sightVolume,
                                    &ColliderOn(taggedProp)};
    for (engine::Collider* visitor : visitors) {
        SCOPED_TRACE(visitor->gameObject().name);
        // Set anew for each visitor, so that one that wrongly clears the selection does not make
        // the following ones fail too.
        shared().vehicle = selected;
        vc.OnTriggerStay(*visitor);
        vc.OnTriggerExit(*visitor);
        EXPECT_EQ(shared().vehicle.get(), &selected);
    }
    EXPECT_EQ(ground.tag, "Untagged");
    EXPECT_EQ(walker.tag, "Player");
    EXPECT_EQ(watcher.tag, "Untagged");
    EXPECT_EQ(taggedProp.tag, "Vehicle");
    EXPECT_FALSE(Logged("Vehicle: "));

    // Driving: a parked car passing under the driven one neither takes the selection nor
    // clears it when it leaves.
    shared().inVehicle = true;
    // Sets by hand the tag that selecting would have left on the driven vehicle.
    selected.tag = "Player";
    GameObject& parked = Object("Parked");
    parked.tag = "Vehicle";
    parked.AddComponent<VehicleScript>();
    auto& parkedBody = ColliderOn(parked);
    vc.OnTriggerStay(parkedBody);
    // Without the driving check this exit would clear the selection, since the parked car is a
    // proper vehicle body.
    vc.OnTriggerExit(parkedBody);
    EXPECT_EQ(shared().vehicle.get(), &selected);
    EXPECT_EQ(parked.tag, "Vehicle");
    EXPECT_EQ(selected.tag, "Player");

    // A pickup is collected whatever else holds.
    GameObject& money = Pickup(30);
    auto& pickup = ColliderOn(money);
    // The pickup is a trigger and the player is still driving; either would bar a vehicle from
    // selection, but the money test stands apart from both.
    pickup.isTrigger = true;
    vc.OnTriggerStay(pickup);
    EXPECT_EQ(LogCount("Monies"), 1u);
}

// Both collectors touch the pickup before any frame passes, so the object still exists at the
// second call. One credit gives 100 + 42 = 142; a second would give 184.
TEST_F(WorldScriptsTest, APickupIsCreditedOnceWhenTwoCollectorsTouchIt) {
    // The stored setting and the shared total start out equal, so the checks below show that both
    // are raised by the same amount.
    runtime.Get<engine::Settings>().SetInt("Money", 100);
    shared().money = 100;
    GameObject& money = Pickup(42);
    auto& collider = ColliderOn(money);
    auto& first = Object("ZoneA").AddComponent<VehicleCollider>();
    auto& second = Object("ZoneB").AddComponent<VehicleCollider>();
    first.OnTriggerStay(collider);
    second.OnTriggerStay(collider);
    EXPECT_EQ(shared().money, 142);
    EXPECT_EQ(runtime.Get<engine::Settings>().GetInt("Money"), 142);
    EXPECT_EQ(LogCount("Monies"), 1u);
    // Taken while the pickup still exists; it turns false once the stepped frame has carried out
    // the destruction.
    engine::Ref<GameObject> ref(money);
    StepFrames(1);
    EXPECT_FALSE(ref);
}

TEST_F(WorldScriptsTest, VanReachesItsEndAndGoesOneSecondLater) {
    GameObject& van = Object("Van");
    auto& script = van.AddComponent<VanScript>();
    GameObject& other = Object("Lamp");
    // An object with another name must leave both flags down, or the van would finish at the first
    // thing it bumped into.
    engine::Collision lamp = CollisionWith(other);
    script.OnCollisionEnter(lamp);
    EXPECT_FALSE(runtime.statics<Mission1>().vanEnd);
    EXPECT_FALSE(runtime.statics<Level1Manager>().vanEnd);

    GameObject& end = Object("VanEnd");
    engine::Collision atEnd = CollisionWith(end);
    script.OnCollisionEnter(atEnd);
    EXPECT_TRUE(runtime.statics<Mission1>().vanEnd);
    EXPECT_TRUE(runtime.statics<Level1Manager>().vanEnd) << "the van level waits for the same end";
    engine::Ref<GameObject> vanRef(van), endRef(end);
    StepFrames(1);
    EXPECT_FALSE(endRef);
    // Three seconds of steps at time scale 0 must not use up the one-second delay. Back at scale
    // 1, 1.1 s is enough to pass it.
    runtime.time.timeScale = 0.0f;
    StepSeconds(3.0f);
    EXPECT_TRUE(vanRef) << "game time stands";
    runtime.time.timeScale = 1.0f;
    StepSeconds(1.1f);
    EXPECT_FALSE(vanRef);
}

// The van level's van has a driver: he steps out at its driver's door as the van goes.
TEST_F(WorldScriptsTest, AVansDriverStepsOutAtItsDoorAsItGoes) {
    GameObject& van = Object("Van");
    // The van is moved and turned, so a driver placed at the door's local offset, or at the van's
    // own position, would fail the position check.
    van.transform().SetPositionAndRotation({10, 0, 20}, engine::Euler(0, 90, 0));
    GameObject& door = Object("DoorSpawn");
    door.transform().SetParent(&van.transform(), false);
    door.transform().SetLocalPosition({-1.6f, 0, 1});
    GameObject& driver = Object("VanDriver");
    driver.SetActive(false);
    auto& script = van.AddComponent<VanScript>();
    script.driver = driver;
    engine::Collision atEnd = CollisionWith(Object("VanEnd"));
    script.OnCollisionEnter(atEnd);
    // Read before the van goes, because the door is its child and is destroyed with it.
    const engine::Vector3 doorAt = door.transform().position();
    engine::Ref<GameObject> vanRef(van);
    // The two steps fall on either side of the one-second delay: 0.5 s is before it, and 0.5 + 0.6
    // = 1.1 s is past it.
    StepSeconds(0.5f);
    EXPECT_FALSE(driver.activeSelf()) << "he waits for the van to stop";
    StepSeconds(0.6f);
    EXPECT_TRUE(driver.activeSelf());
    EXPECT_TRUE(engine::ApproximatelyEqual(driver.transform().position(), doorAt));
    EXPECT_FALSE(vanRef) << "the van has gone";
}

TEST_F(WorldScriptsTest, TrafficLightFallsWhenHit) {
    GameObject& light = Object("TrafficLight");
    auto& body = light.AddComponent<engine::Rigidbody>();
    // Gravity starts off, so the check at the end can only pass if the hit turned it on.
    body.useGravity = false;
    auto& script = light.AddComponent<TrafficLight>();
    GameObject& car = Object("Car");
    engine::Collision hit = CollisionWith(car);
    script.OnCollisionEnter(hit);
    EXPECT_TRUE(body.useGravity);
}

TEST_F(WorldScriptsTest, WaterEndsTheGameForThePlayerAndAnyVehicle) {
    struct Case {
        const char* rootTag;
        bool endsGame;
    };
    for (const Case& c : {Case{"Player", true}, Case{"Vehicle", true}, Case{"Untagged", false},
                          Case{"Police", false}}) {
        // Each case gets a runtime of its own, since a gameOver raised by one case would otherwise
        // still be set in the next.
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        GameObject& water = rt.CreateObject("Water");
        auto& script = water.AddComponent<WaterCollide>();
        GameObject& root = rt.CreateObject("Root");
        root.tag = c.rootTag;
        // The water is touched by an untagged child, so only a lookup of the root's tag can give
        // the expected result.
        GameObject& wheel = rt.CreateObject("Wheel");
        wheel.transform().SetParent(&root.transform());
        engine::Collision collision;
        collision.gameObject = &wheel;
        script.OnCollisionEnter(collision);
        EXPECT_EQ(rt.statics<GameManager>().gameOver, c.endsGame) << c.rootTag;
    }
}

}  // namespace
}  // namespace game
