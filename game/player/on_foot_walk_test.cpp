// The on-foot player as a whole: the animator's root motion, the motor and the input
// controller, on flat ground, seen from an orbit camera that a finger turns.

#include <gtest/gtest.h>

#include "engine/animation/animator.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/testing/runtime_fixture.h"
#include "game/player/char_move.h"
#include "game/player/free_camera_look.h"
#include "game/player/test_input_feed.h"
#include "game/player/touch_script.h"
#include "game/player/user_input.h"

namespace game {
namespace {

using engine::TouchPhase;
using testing::MakeTouch;
using testing::TestInputFeed;

// Runs the real TouchScript, so a drag enters as touches through the feed instead of as statics
// set by hand. The stick is played by the virtual axes "Vertical" and "Horizontal".
class OnFootWalkTest : public engine::testing::RuntimeFixture {
protected:
    // Members are initialised in the order they are declared, so the feed is installed before the
    // input is fetched and before the scene objects are made.
    TestInputFeed& feed = TestInputFeed::Install(runtime);
    engine::Input& input = runtime.Get<engine::Input>();
    engine::GameObject& player = Object("Player");
    engine::GameObject& rig = Object("CameraRig");
    engine::GameObject& pivot = Object("Pivot");
    engine::GameObject& camera = Object("Main Camera");
    UserInput* controls = nullptr;
    CharMove* motor = nullptr;
    FreeCameraLook* look = nullptr;

    void SetUp() override {
        auto& ground = Object("Ground");
        // The box is 1 m thick, so a centre at -0.5 puts its top at height 0, where the walk test
        // expects the player's feet.
        ground.transform().SetPosition({0.0f, -0.5f, 0.0f});
        ground.AddComponent<engine::BoxCollider>().size = {80.0f, 1.0f, 80.0f};

        Object("Touch").AddComponent<TouchScript>();

        // The rig keeps autoTargetPlayer at its default, true, so this tag is how it finds the
        // player to follow.
        player.tag = "Player";
        auto& body = player.AddComponent<engine::Rigidbody>();
        body.mass = 70.0f;
        body.freezeRotation = true;
        auto& capsule = player.AddComponent<engine::CapsuleCollider>();
        capsule.radius = 0.3f;
        capsule.height = 1.8f;
        // Half the height of 1.8, which puts the bottom of the capsule at the object's origin.
        capsule.center = {0.0f, 0.9f, 0.0f};
        player.AddComponent<engine::Animator>().controller = "player";
        motor = &player.AddComponent<CharMove>();
        // The player's tuning (docs/on-foot-tuning.md).
        motor->stationaryTurnSpeed = 20.0f;
        motor->movingTurnSpeed = 20.0f;

        pivot.transform().SetParent(&rig.transform(), false);
        camera.transform().SetParent(&pivot.transform(), false);
        camera.tag = "MainCamera";
        camera.AddComponent<engine::Camera>();
        look = &rig.AddComponent<FreeCameraLook>();
        look->xSpeed = 2.0f;
        look->ySpeed = 1.0f;
        look->mouseDiffDividerX = 100.0f;
        look->mouseDiffDividerY = 100.0f;

        // Added last, when the camera that the first test expects in controls->cam already exists.
        controls = &player.AddComponent<UserInput>();
        controls->normalViewY = 1.6f;
        controls->normalViewZ = -3.0f;
    }

    // Drops the height and measures about the up axis from world forward: 0 is forward, 90 right
    // and -90 left, the form in which the cases give their headings.
    float HeadingDegrees(const engine::Vector3& direction) const {
        return engine::SignedAngle(engine::vec3::forward, {direction.x, 0.0f, direction.z},
                                   engine::vec3::up);
    }
};

TEST_F(OnFootWalkTest, WalksWhereTheStickSendsItRelativeToTheCamera) {
    ASSERT_EQ(controls->cam.get(), &camera);
    struct Case {
        const char* what;
        float vertical;
        float horizontal;
        float cameraYaw;
        float heading;   // [Units: deg] of the walk, in the world
        float minSpeed;  // [Units: m/s]
        float maxSpeed;
    };
    // The heading is the camera's yaw plus the stick's own direction: a diagonal of 45 degrees
    // with the camera at 30 gives 75.
    const Case cases[] = {{"forward", 1.0f, 0.0f, 0.0f, 0.0f, 3.8f, 4.2f},
                          {"half forward walks", 0.5f, 0.0f, 0.0f, 0.0f, 1.3f, 1.7f},
                          {"right", 0.0f, 1.0f, 0.0f, 90.0f, 2.7f, 3.3f},
                          {"half left", 0.0f, -0.5f, 0.0f, -90.0f, 1.3f, 2.0f},
                          {"back", -1.0f, 0.0f, 0.0f, 180.0f, 2.2f, 2.8f},
                          {"forward, camera turned left", 1.0f, 0.0f, -90.0f, -90.0f, 3.8f, 4.2f},
                          {"diagonal, camera turned right", 1.0f, 1.0f, 30.0f, 75.0f, 3.6f, 4.2f},
                          {"back left", -1.0f, -1.0f, 0.0f, -135.0f, 2.6f, 3.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting again from the middle keeps the walk on the ground: 3.5 s at no more than 4.2
        // m/s is under 15 m, and the ground reaches 40 m each way.
        player.transform().SetPosition(engine::vec3::zero);
        // Set together with the rotation, because ApplyTurn rebuilds the rotation from lookAngle.
        // With no finger down, the rig then keeps this yaw.
        look->lookAngle = c.cameraYaw;
        rig.transform().SetRotation(engine::Euler(0.0f, c.cameraYaw, 0.0f));
        input.SetVirtualAxis("Vertical", c.vertical);
        input.SetVirtualAxis("Horizontal", c.horizontal);
        StepSeconds(1.5f);  // settle into the gait
        const engine::Vector3 start = player.transform().position();
        StepSeconds(2.0f);
        const engine::Vector3 walked = player.transform().position() - start;
        // The straight distance over the 2 s, so a walk that curves also reads as slower.
        const float speed = engine::Magnitude(walked) / 2.0f;
        EXPECT_GT(speed, c.minSpeed);
        EXPECT_LT(speed, c.maxSpeed);
        // DeltaAngle wraps around, so for "back" a measured -179 counts as 1 degree away from 180,
        // not 359.
        EXPECT_NEAR(engine::DeltaAngle(c.heading, HeadingDegrees(walked)), 0.0f, 8.0f);
        EXPECT_NEAR(player.transform().position().y, 0.0f, 0.05f);
        // The body keeps facing about where the camera looks.
        EXPECT_NEAR(engine::DeltaAngle(c.cameraYaw, HeadingDegrees(player.transform().forward())),
                    0.0f, 8.0f);
        input.SetVirtualAxis("Vertical", 0.0f);
        input.SetVirtualAxis("Horizontal", 0.0f);
        // Lets the player come to rest, so that one case's gait does not run into the next.
        StepSeconds(1.0f);
    }
}

TEST_F(OnFootWalkTest, ReleasingTheStickStops) {
    input.SetVirtualAxis("Vertical", 1.0f);
    StepSeconds(1.5f);
    input.SetVirtualAxis("Vertical", 0.0f);
    // One second is allowed for slowing down; only the drift in the second after it is measured.
    StepSeconds(1.0f);
    const engine::Vector3 stopped = player.transform().position();
    StepSeconds(1.0f);
    EXPECT_LT(engine::Distance(stopped, player.transform().position()), 0.05f);
}

TEST_F(OnFootWalkTest, TheBodyComesRoundSmoothlyWhenTheCameraTurns) {
    StepSeconds(0.5f);
    look->lookAngle = 120.0f;
    rig.transform().SetRotation(engine::Euler(0.0f, 120.0f, 0.0f));
    float largestStep = 0.0f;
    engine::Vector3 facing = player.transform().forward();
    // The first physics step covers the most, a fifth of 120 = 24 degrees, which is under the
    // limit of 30 checked below. Later steps shrink with what is left.
    for (int frame = 0; frame < 45; ++frame) {
        StepFrames(1);
        const engine::Vector3 now = player.transform().forward();
        largestStep = std::max(largestStep, engine::Angle(facing, now));
        facing = now;
    }
    // Eased over several frames: a fifth of what is left per physics step, never one jump.
    EXPECT_LT(largestStep, 0.25f * 120.0f);
    EXPECT_NEAR(engine::DeltaAngle(120.0f, HeadingDegrees(facing)), 0.0f, 3.0f);
}

TEST_F(OnFootWalkTest, ADragInTheRightHalfTurnsTheCameraAndTheWalk) {
    input.SetVirtualAxis("Vertical", 1.0f);
    StepSeconds(0.5f);
    feed.touches = {MakeTouch(0, 800.0f, 900.0f, TouchPhase::Began)};
    StepFrames(1);
    float x = 800.0f;
    for (int frame = 0; frame < 30; ++frame) {
        // The finger has to move on so that the drag keeps its direction. At full speed the
        // constant part turns 2 x 1.5 = 3 degrees a frame, about 90 over the 30 frames; the
        // smoothing eases into that, so the test asks only for more than 20.
        x += 4.0f;
        feed.touches = {MakeTouch(0, x, 900.0f, TouchPhase::Moved)};
        StepFrames(1);
    }
    // The lift gets a frame of its own before the list is emptied, so that the end of the touch is
    // reported and the finger does not just vanish.
    feed.touches = {MakeTouch(0, x, 900.0f, TouchPhase::Ended)};
    StepFrames(1);
    feed.touches.clear();
    EXPECT_GT(look->lookAngle, 20.0f);
    const float yaw = look->lookAngle;
    // This second also gives the body and the walk time to come round to the new yaw before the
    // heading is measured.
    StepSeconds(1.0f);
    EXPECT_FLOAT_EQ(look->lookAngle, yaw);  // the finger is up: no more turning
    const engine::Vector3 start = player.transform().position();
    StepSeconds(1.0f);
    const engine::Vector3 walked = player.transform().position() - start;
    // The stick points straight forward, so the walk's heading should be the camera's yaw itself.
    EXPECT_NEAR(engine::DeltaAngle(yaw, HeadingDegrees(walked)), 0.0f, 10.0f);
    // The rig keeps up with the player.
    EXPECT_LT(engine::Distance(rig.transform().position(), player.transform().position()), 1.5f);
}

}  // namespace
}  // namespace game
