/*
 * Runs the chase camera in a test runtime and checks its view presets, the view button's cycle,
 * its resting pose and its idle state without a player. The tests steer it as the game does,
 * through the GameManager statics and the component's public fields, then step frames and read
 * back the results.
 */
#include "game/player/smooth_follow_c_sharp.h"

#include <gtest/gtest.h>

#include "engine/testing/runtime_fixture.h"
#include "game/state/game_manager.h"
#include "game/state/vehicle_script.h"

namespace game {
namespace {

class SmoothFollowTest : public engine::testing::RuntimeFixture {
protected:
    // The name matters: the camera recognises an on-foot target by a root called "Player".
    engine::GameObject& player = Object("Player");
    engine::GameObject& camera = Object("Main Camera");
    engine::GameObject& viewPoint = Object("CameraViewPoint");
    SmoothFollowCSharp& chase = camera.AddComponent<SmoothFollowCSharp>();
    GameManager::Statics& game = runtime.statics<GameManager>();

    void SetUp() override {
        chase.playerTarget = &player;
        chase.cameraViewPoint = &viewPoint;
    }

    // The two flags alone decide the preset; the name only labels the object.
    engine::GameObject& Vehicle(const char* name, bool isCar, bool isTruck) {
        auto& vehicle = Object(name);
        auto& script = vehicle.AddComponent<VehicleScript>();
        script.isCar = isCar;
        script.isTruck = isTruck;
        return vehicle;
    }
};

TEST_F(SmoothFollowTest, ViewPresetsForEachKindOfTarget) {
    auto& car = Vehicle("Car", true, false);
    auto& truck = Vehicle("Truck", false, true);
    auto& both = Vehicle("Both", true, true);
    struct Case {
        engine::GameObject* vehicle;  // null: on foot
        int view;
        float distance;
        float height;
    };
    // The last case sets both flags and expects the car's height of 2.5, not the truck's 4.0,
    // which pins the order of the flag tests.
    const Case cases[] = {
        {nullptr, 1, 5.0f, 0.3f}, {nullptr, 2, 5.0f, 25.0f}, {nullptr, 3, 5.0f, 40.0f},
        {&car, 1, 10.0f, 2.5f},   {&car, 2, 10.0f, 25.0f},   {&car, 3, 10.0f, 40.0f},
        {&truck, 1, 10.0f, 4.0f}, {&truck, 2, 2.0f, 25.0f},  {&truck, 3, 2.0f, 40.0f},
        {&both, 1, 10.0f, 2.5f},
    };
    // Lets Start run first; otherwise it would reset the view chosen by the first case to 1.
    StepFrames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.vehicle ? c.vehicle->name : "on foot") << " view " << c.view);
        game.inVehicle = c.vehicle != nullptr;
        game.vehicle = c.vehicle;
        chase.cameraPosition = c.view;
        StepFrames(1);
        EXPECT_EQ(chase.target.get(), c.vehicle ? c.vehicle : &player);
        EXPECT_FLOAT_EQ(chase.distance, c.distance);
        EXPECT_FLOAT_EQ(chase.height, c.height);
    }
}

TEST_F(SmoothFollowTest, UnknownVehiclesAndViewsKeepTheLastValues) {
    // It has a VehicleScript but neither flag, so no preset applies.
    auto& van = Vehicle("Van", false, false);
    StepFrames(1);  // view 1 on foot
    game.inVehicle = true;
    game.vehicle = &van;
    StepFrames(1);
    // These are still the on-foot values of view 1 from the first frame.
    EXPECT_FLOAT_EQ(chase.distance, 5.0f);
    EXPECT_FLOAT_EQ(chase.height, 0.3f);

    game.inVehicle = false;
    // On foot has presets, but 4 lies outside 1..3, so the height must stay at 0.3.
    chase.cameraPosition = 4;
    StepFrames(1);
    EXPECT_FLOAT_EQ(chase.height, 0.3f);
}

TEST_F(SmoothFollowTest, CameraPositionChangeCyclesOneToThree) {
    StepFrames(1);
    EXPECT_EQ(chase.cameraPosition, 1);
    // 0 and 4 are outside the cycle and must come back unchanged.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 1}, {4, 4}};
    for (auto [from, to] : cases) {
        chase.cameraPosition = from;
        chase.CameraPositionChange();
        EXPECT_EQ(chase.cameraPosition, to) << "from " << from;
    }
}

TEST_F(SmoothFollowTest, OnFootItSettlesBehindAndLooksAtThePlayer) {
    player.transform().SetPositionAndRotation({3.0f, 1.0f, 2.0f}, engine::Euler(0.0f, 90.0f, 0.0f));
    // Long enough for the easing to die out: at damping 2 the height gap shrinks to about e^-12 of
    // its start, far below the 0.01 tolerance.
    StepSeconds(6.0f);
    // Behind a player facing +x: 5 units toward -x, 0.3 above.
    const engine::Vector3 position = camera.transform().position();
    EXPECT_NEAR(position.x, -2.0f, 1e-2f);
    EXPECT_NEAR(position.y, 1.3f, 1e-2f);
    EXPECT_NEAR(position.z, 2.0f, 1e-2f);
    EXPECT_EQ(viewPoint.transform().position(), player.transform().position());
    const engine::Vector3 toPlayer = engine::Normalized(player.transform().position() - position);
    // For unit vectors a dot product of 0.9999 is an angle of about 0.8 degrees.
    EXPECT_GT(glm::dot(camera.transform().forward(), toPlayer), 0.9999f);
}

TEST_F(SmoothFollowTest, NothingHappensWithoutAPlayerTarget) {
    chase.playerTarget = nullptr;
    camera.transform().SetPosition({1.0f, 2.0f, 3.0f});
    StepFrames(10);
    EXPECT_EQ(camera.transform().position(), engine::Vector3(1.0f, 2.0f, 3.0f));
    // Update returns before it chooses a target, so this stays null as well.
    EXPECT_FALSE(chase.target);
}

}  // namespace
}  // namespace game
