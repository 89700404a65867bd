/*
 * Drives the orbit rigs through whole runtime steps and checks the speeds, angles and positions
 * they leave behind. The fixture builds the rig and writes the TouchScript statics by hand, so a
 * test decides exactly which finger the rig sees in each step. Smoothing is off unless a test
 * turns it on, which lets the expected angles be worked out from the raw speeds. The last two
 * tests build their own runtime, one for the divider check at load and one for the mouse-driven
 * rig.
 */
#include "game/player/free_camera_look.h"

#include <gtest/gtest.h>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"
#include "game/player/free_camera_look_old.h"
#include "game/player/touch_script.h"
#include "game/register.h"

namespace game {
namespace {

constexpr float kDt = 1.0f / 50.0f;

// The rig: root (FreeCameraLook) -> pivot -> camera.
class FreeCameraLookTest : public engine::testing::RuntimeFixture {
protected:
    engine::GameObject& root = Object("CameraRig");
    engine::GameObject& pivotObject = Object("Pivot");
    engine::GameObject& camera = Object("Main Camera");
    TouchScript::Statics& zones = runtime.statics<TouchScript>();
    FreeCameraLook* look = nullptr;

    void SetUp() override {
        pivotObject.transform().SetParent(&root.transform(), false);
        camera.transform().SetParent(&pivotObject.transform(), false);
        camera.AddComponent<engine::Camera>();
        // Added after the hierarchy stands, because Awake searches the children for the camera and
        // takes its parent as the pivot.
        look = &root.AddComponent<FreeCameraLook>();
        // Keeps the rig from looking for a player, so tests that want a target set it themselves
        // or switch this back on.
        look->autoTargetPlayer = false;
        look->xSpeed = 2.0f;
        look->ySpeed = 1.0f;
        // The two dividers differ, so mixing up the axes would give wrong speeds.
        look->mouseDiffDividerX = 50.0f;
        look->mouseDiffDividerY = 100.0f;
        look->turnSmoothing = 0.0f;
    }

    // The values stay until the next call, so further steps see the same finger held still.
    void Finger(engine::Vector3 initial, engine::Vector3 moved) {
        zones.rightScreenActive = true;
        zones.rightTouchInitial = initial;
        zones.rightTouchMove = moved;
    }
};

TEST_F(FreeCameraLookTest, FindsTheCameraAndItsPivotAtCreation) {
    EXPECT_EQ(look->cam.get(), &camera);
    EXPECT_EQ(look->pivot.get(), &pivotObject);
}

// One finger goes right, back left, rests and then moves up; each part builds on the last position
// left by the part before.
TEST_F(FreeCameraLookTest, DragSpeedsHaveAConstantAndAnOffsetPart) {
    Finger({600.0f, 500.0f, 0.0f}, {700.0f, 500.0f, 0.0f});
    runtime.Step(kDt);
    // Right of the last position: xSpeed + (100 / 50) x dt.
    EXPECT_FLOAT_EQ(look->x, 2.0f + 2.0f * kDt);
    // 1.5 is the default turnSpeed: 2.04 x 1.5 = 3.06 degrees in this step.
    EXPECT_NEAR(look->lookAngle, look->x * 1.5f, 1e-5f);
    EXPECT_NEAR(engine::EulerAngles(root.transform().rotation()).y, look->lookAngle, 1e-3f);

    // Back left, still right of where it went down: the offset part stays positive.
    Finger({600.0f, 500.0f, 0.0f}, {650.0f, 500.0f, 0.0f});
    runtime.Step(kDt);
    // The offset is (650 - 600) / 50 = 1, so x is 0.02 - 2 = -1.98.
    EXPECT_FLOAT_EQ(look->x, 1.0f * kDt - 2.0f);

    // Held still: the last speed goes on.
    const float angle = look->lookAngle;
    runtime.Step(kDt);
    EXPECT_FLOAT_EQ(look->x, 1.0f * kDt - 2.0f);
    EXPECT_NEAR(look->lookAngle, angle + look->x * 1.5f, 1e-4f);

    // Up from the last position: the view tilts up (the tilt decreases).
    Finger({600.0f, 500.0f, 0.0f}, {650.0f, 600.0f, 0.0f});
    runtime.Step(kDt);
    // The offset is (600 - 500) / 100 = 1, so y is 1.02 and the tilt goes from 0 to -1.53 degrees.
    EXPECT_FLOAT_EQ(look->y, 1.0f + 1.0f * kDt);
    EXPECT_LT(look->tiltAngle, 0.0f);
}

TEST_F(FreeCameraLookTest, SmoothingEasesTowardTheRawSpeed) {
    look->turnSmoothing = 0.1f;
    Finger({600.0f, 500.0f, 0.0f}, {700.0f, 500.0f, 0.0f});
    runtime.Step(kDt);
    EXPECT_GT(look->smoothX, 0.0f);
    EXPECT_LT(look->smoothX, look->x);
    // The finger rests, so x stays at 2.04 and the eased speed has a fixed goal. 100 steps are 2
    // s, twenty times the smooth time.
    for (int i = 0; i < 100; ++i) runtime.Step(kDt);
    EXPECT_NEAR(look->smoothX, look->x, 1e-3f);
}

TEST_F(FreeCameraLookTest, TiltStopsAt75DownAnd45Up) {
    float y = 500.0f;
    // Each step lowers the tilt speed's value to -1 or below, so the tilt grows by at least 1.5
    // degrees and meets its limit within 50 of the 400 steps.
    for (int i = 0; i < 400; ++i) {
        y -= 5.0f;
        Finger({600.0f, 500.0f, 0.0f}, {600.0f, y, 0.0f});
        runtime.Step(kDt);
    }
    EXPECT_FLOAT_EQ(look->tiltAngle, 75.0f);
    // Checks the pivot as well, so that the clamped angle is the one actually applied.
    const engine::Quaternion down = pivotObject.transform().localRotation();
    EXPECT_LT(engine::Angle(down, engine::Euler(75.0f, 0.0f, 0.0f)), 1e-2f);

    // The finger starts back 2000 px from where it went down, so the offset part is about -20 x
    // 0.02 = -0.4 and the first upward speed about 0.6. That is still upward, and 800 steps are
    // ample for the 120 degrees between the limits.
    for (int i = 0; i < 800; ++i) {
        y += 5.0f;
        Finger({600.0f, 500.0f, 0.0f}, {600.0f, y, 0.0f});
        runtime.Step(kDt);
    }
    EXPECT_FLOAT_EQ(look->tiltAngle, -45.0f);
}

// Each finger starts still: a press after a drag, held without moving, leaves the view where
// the drag left it, however fast the drag turned; its own drag then turns it from rest.
TEST_F(FreeCameraLookTest, ANewFingerDoesNotCarryTheLastDragsSpeed) {
    look->turnSmoothing = 0.1f;
    for (float x = 700.0f; x < 1000.0f; x += 20.0f) {
        Finger({600.0f, 500.0f, 0.0f}, {x, 450.0f, 0.0f});
        runtime.Step(kDt);
    }
    // Without a real speed left from the drag, the checks that follow would prove nothing.
    ASSERT_GT(look->x, 1.0f);
    zones.rightScreenActive = false;
    // One step with no finger covers the lift that Update can see. The last part of the test
    // leaves no such gap and relies on the changed start position alone.
    runtime.Step(kDt);
    const float yaw = look->lookAngle, tilt = look->tiltAngle;

    // A press somewhere else that does not move (the zone's move is where it went down).
    Finger({800.0f, 200.0f, 0.0f}, {800.0f, 200.0f, 0.0f});
    // Leftover smoothing would spread over several frames, so the press is held for a full second.
    for (int i = 0; i < 50; ++i) runtime.Step(kDt);
    EXPECT_FLOAT_EQ(look->lookAngle, yaw);
    EXPECT_FLOAT_EQ(look->tiltAngle, tilt);

    // A finger lifted and another put down between two frames is a new finger too.
    Finger({600.0f, 500.0f, 0.0f}, {700.0f, 500.0f, 0.0f});
    runtime.Step(kDt);
    Finger({300.0f, 300.0f, 0.0f}, {300.0f, 300.0f, 0.0f});
    runtime.Step(kDt);
    EXPECT_FLOAT_EQ(look->x, 0.0f);
    EXPECT_FLOAT_EQ(look->y, 0.0f);
}

TEST_F(FreeCameraLookTest, NoRightHalfFingerNoTurn) {
    zones.rightScreenActive = false;
    zones.rightTouchMove = {900.0f, 900.0f, 0.0f};
    // This axis turns only the older rig; setting it shows that the touch rig does not read it.
    runtime.Get<engine::Input>().SetVirtualAxis("Mouse X", 5.0f);
    for (int i = 0; i < 20; ++i) runtime.Step(kDt);
    EXPECT_FLOAT_EQ(look->lookAngle, 0.0f);
    EXPECT_FLOAT_EQ(look->x, 0.0f);
    EXPECT_LT(engine::Angle(root.transform().rotation(), engine::IdentityRotation()), 1e-4f);
}

TEST_F(FreeCameraLookTest, FollowsOnlyAPhysicallySimulatedTarget) {
    struct Case {
        const char* what;
        bool body;
        bool kinematic;
        bool active;
        bool follows;
    };
    const Case cases[] = {{"no body", false, false, true, false},
                          {"kinematic", true, true, true, false},
                          {"dynamic", true, false, true, true},
                          {"dynamic, inactive", true, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the origin, so the distances do not add up. A followed target 10
        // away moves the rig by 10 x 0.1 = 1.
        root.transform().SetPosition(engine::vec3::zero);
        auto& target = Object("Target");
        target.transform().SetPosition({10.0f, 0.0f, 0.0f});
        if (c.body) {
            auto& body = target.AddComponent<engine::Rigidbody>();
            body.isKinematic = c.kinematic;
            body.useGravity = false;
        }
        look->SetTarget(&target);
        target.SetActive(c.active);
        runtime.Step(kDt);  // one physics step: 5 x 0.02 of the way
        EXPECT_NEAR(root.transform().position().x, c.follows ? 1.0f : 0.0f, 1e-4f);
        // A target that is not followed is still kept.
        EXPECT_EQ(look->Target().get(), &target);
        runtime.Destroy(target);
        runtime.Step(kDt);
    }
}

TEST_F(FreeCameraLookTest, FindsThePlayerByTagOnlyWhenThereIsNoTarget) {
    auto& player = Object("Player");
    player.tag = "Player";
    look->autoTargetPlayer = true;
    runtime.Step(kDt);
    EXPECT_EQ(look->target.get(), &player);

    auto& other = Object("Other");
    look->SetTarget(&other);
    other.SetActive(false);  // an inactive target stays
    runtime.Step(kDt);
    // The tagged player still exists, so a lookup that replaced inactive targets would bring it
    // back here.
    EXPECT_EQ(look->target.get(), &other);
}

// Loads the rig from scene text because the check given in Describe applies when a scene is
// prepared, not when code sets the fields.
TEST(FreeCameraLookCheckTest, ASceneWithAZeroDividerIsRefused) {
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    // Must come before the scene is prepared, so that the type name in the text can be resolved.
    game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
    struct Case {
        const char* dividers;
        const char* refusedFor;  // empty: accepted
    };
    const Case cases[] = {
        {R"("mouseDiffDividerX": 0, "mouseDiffDividerY": 40)", "mouseDiffDividerX"},
        {R"("mouseDiffDividerX": 40, "mouseDiffDividerY": 0)", "mouseDiffDividerY"},
        {R"("mouseDiffDividerX": 40)", "mouseDiffDividerY"},  // left at its default, 0
        {R"("mouseDiffDividerX": 40, "mouseDiffDividerY": 40)", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dividers);
        const std::string scene =
            std::string(R"({"objects": [{"name": "CameraRig", "components": [)") +
            R"({"type": "FreeCameraLook", )" + c.dividers + "}]}]}";
        std::string error;
        const bool prepared =
            runtime.Get<engine::Assets>().PrepareSceneText("Rig.json", scene, error).has_value();
        if (*c.refusedFor) {
            EXPECT_FALSE(prepared);
            // The message has to name both the scene and the divider, so that its reader can find
            // the value to change.
            EXPECT_NE(error.find("Rig.json"), std::string::npos) << error;
            EXPECT_NE(error.find(c.refusedFor), std::string::npos) << error;
        } else {
            EXPECT_TRUE(prepared) << error;
        }
    }
}

TEST(FreeCameraLookOldTest, TurnsByTheMouseAxesEveryFrame) {
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    auto& rig = runtime.CreateObject("Rig");
    auto& look = rig.AddComponent<FreeCameraLookOld>();
    look.turnSmoothing = 0.0f;
    look.autoTargetPlayer = false;
    runtime.Get<engine::Input>().SetVirtualAxis("Mouse X", 2.0f);
    runtime.Step(kDt);
    EXPECT_FLOAT_EQ(look.x, 2.0f);
    // 2 x the default turnSpeed of 1.5 gives 3 degrees; the step length plays no part. This rig
    // has no camera, so its pivot is empty and ApplyTurn turns only the root.
    EXPECT_FLOAT_EQ(look.lookAngle, 3.0f);
}

}  // namespace
}  // namespace game
