/*
 * Checks that getting out and getting in switch everything over together, and that a missing
 * character stops getting out. The fixture builds the van, its door point, the character, controls
 * and views by hand, in the state of a van being driven. The first test goes through out, in, in
 * again and out, each step relying on the state the last one left.
 */
#include "game/missions/van_door.h"

#include "engine/render/camera.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/vehicles/vehicle_controller.h"
#include "game/state/game_manager.h"

namespace game {
namespace {

using engine::GameObject;

// The van level's own van, driven from the start, with the character waiting out of sight.
class VanDoorTest : public engine::testing::RuntimeFixture {
protected:
    // Members are initialised in the order they are declared, so the van must stay above the
    // components added to it.
    GameObject& van = Object("PlayerVan");
    GameObject& door = Object("DoorSpawn");
    GameObject& player = Object("Player");
    GameObject& footControls = Object("PlayerControls");
    GameObject& drivingControls = Object("VehicleControls");
    GameObject& getIn = Object("EnterVehicleButton");
    GameObject& footRig = Object("FootCameraRig");
    engine::Camera& view = Object("VanView").AddComponent<engine::Camera>();
    engine::VehicleController& controller = van.AddComponent<engine::VehicleController>();
    VanDoor& vanDoor = van.AddComponent<VanDoor>();

    void SetUp() override {
        van.tag = "Vehicle";
        // A turn of 90 degrees about the vertical makes the van face +X, which is the {1, 0, 0}
        // expected of the character after GetOut.
        van.transform().SetPositionAndRotation({30, 0, -40}, engine::Euler(0, 90, 0));
        door.transform().SetParent(&van.transform(), false);
        // Local to the turned van: 1 ahead adds to x and 1.6 to the left adds to z, so the door is
        // at (31, 0, -38.4) in the world.
        door.transform().SetLocalPosition({-1.6f, 0, 1});
        player.tag = "Player";
        player.SetActive(false);
        footControls.SetActive(false);
        footRig.SetActive(false);
        vanDoor.footView = footRig;
        vanDoor.player = player;
        vanDoor.playerControls = footControls;
        vanDoor.vehicleControls = drivingControls;
        vanDoor.drivingView = view;
        vanDoor.getInButton = getIn;
        // VanDoor begins as driving but starts the engine only in GetIn, so the fixture starts it
        // to match.
        controller.StartEngine();
    }
};

TEST_F(VanDoorTest, OutAtTheDoorAndBackInTheVanKeepsItsTag) {
    vanDoor.GetOut();
    EXPECT_FALSE(vanDoor.driving());
    EXPECT_TRUE(player.activeSelf());
    EXPECT_TRUE(
        engine::ApproximatelyEqual(player.transform().position(), door.transform().position()));
    EXPECT_TRUE(engine::ApproximatelyEqual(player.transform().forward(), {1, 0, 0}));
    EXPECT_FALSE(controller.engineRunning());
    EXPECT_TRUE(footControls.activeSelf());
    EXPECT_FALSE(drivingControls.activeSelf());
    EXPECT_FALSE(view.enabled());
    EXPECT_TRUE(footRig.activeSelf());
    EXPECT_EQ(runtime.statics<GameManager>().currentTarget.get(), &player);
    EXPECT_EQ(van.tag, "Vehicle");

    // Well away from the door, so the last check can pass only if GetOut places him again.
    player.transform().SetPosition({50, 0, -40});  // he walks off, and comes back
    // Set by hand, so that GetIn has a selection of this van to clear.
    runtime.statics<GameManager>().vehicle = van;  // in the van's entry zone
    vanDoor.GetIn();
    EXPECT_TRUE(vanDoor.driving());
    EXPECT_FALSE(player.activeSelf());
    // The button was active until now, so this shows that GetIn hid it.
    EXPECT_FALSE(getIn.activeSelf());
    EXPECT_FALSE(runtime.statics<GameManager>().vehicle);
    EXPECT_TRUE(controller.engineRunning());
    EXPECT_FALSE(footControls.activeSelf());
    EXPECT_TRUE(drivingControls.activeSelf());
    EXPECT_TRUE(view.enabled());
    EXPECT_FALSE(footRig.activeSelf());
    EXPECT_EQ(runtime.statics<GameManager>().currentTarget.get(), &van);
    EXPECT_EQ(van.tag, "Vehicle") << "the parking areas count only vehicles so tagged";

    vanDoor.GetIn();  // already in: nothing changes
    EXPECT_TRUE(controller.engineRunning());
    vanDoor.GetOut();
    EXPECT_TRUE(
        engine::ApproximatelyEqual(player.transform().position(), door.transform().position()))
        << "out at the door again, wherever he last walked";
}

// GetOut must return before it changes anything, so the engine and the driving controls are still
// on and the warning names the field that is not set.
TEST_F(VanDoorTest, WithoutACharacterNobodyGetsOut) {
    vanDoor.player = nullptr;
    vanDoor.GetOut();
    EXPECT_TRUE(vanDoor.driving());
    EXPECT_TRUE(controller.engineRunning());
    EXPECT_TRUE(drivingControls.activeSelf());
    EXPECT_TRUE(Logged("player"));
}

}  // namespace
}  // namespace game
