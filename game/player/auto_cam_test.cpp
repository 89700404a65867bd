/*
 * Tests the overhead camera rigs: how they close on a target, turn with it, come down over vans,
 * zoom while aiming and choose whom to follow. Many checks call FollowTarget directly with a fixed
 * step, so the expected positions can be worked out by hand from the follow fraction, move speed
 * times step. Checks that depend on the rig starting, finding its target or its update phase step
 * whole frames instead. MakeRig builds the object hierarchy and leaves its camera in the fixture
 * for the zoom checks.
 */
#include "game/player/auto_cam.h"

#include <memory>

#include "engine/animation/animator.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"
#include "game/player/auto_cam_modified.h"
#include "game/player/auto_cam_new.h"
#include "game/player/auto_cam_vehicle.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Vector3;

// [Units: s] One follow step. At a move speed of 3 per second it closes 3 * 0.02 = 0.06 of the
// gap, the fraction behind the expected positions below.
constexpr float kStep = 0.02f;

// Compares axis by axis with non-fatal checks, so one run reports each axis that is off. The
// default tolerance is a millimetre; the direction checks pass a wider one.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class AutoCamTest : public engine::testing::RuntimeFixture {
protected:
    // A rig of the usual shape, root -> "Pivot" -> "MainCamera" with its camera, at `at`.
    template <class Rig>
    Rig& MakeRig(Vector3 at = {0.0f, 0.0f, 0.0f}, GameObject* target = nullptr,
                 bool autoTarget = false) {
        GameObject& root = Object("CameraRig");
        // The root stays inactive until the hierarchy and the fields are in place. On an active
        // root the rig could wake before target and autoTargetPlayer were assigned.
        root.SetActive(false);
        root.transform().SetPosition(at);
        GameObject& pivot = Object("Pivot");
        pivot.transform().SetParent(&root.transform(), false);
        GameObject& camera = Object("MainCamera");
        camera.transform().SetParent(&pivot.transform(), false);
        cameraComponent = &camera.AddComponent<engine::Camera>();
        cameraComponent->fieldOfView = 50.0f;
        auto& rig = root.AddComponent<Rig>();
        rig.autoTargetPlayer = autoTarget;
        rig.target = target;
        root.SetActive(true);
        return rig;
    }
    GameObject& Target(const char* name, Vector3 at) {
        GameObject& target = Object(name);
        target.transform().SetPosition(at);
        return target;
    }
    // The least controller that can hold an "Aiming" bool: one parameter and one state without a
    // clip. The zoom test sets the parameter by hand, so it needs no transitions.
    std::shared_ptr<const engine::AnimatorController> AimingController() {
        auto parsed = engine::AnimatorController::Parse(
            R"({"parameters": [{"name": "Aiming", "type": "bool"}],
                "layers": [{"name": "Base Layer", "states": [{"name": "Idle"}]}]})",
            "aiming.json", "aiming");
        EXPECT_TRUE(parsed.error.empty()) << parsed.error;
        return parsed.controller;
    }
    // The camera of the latest MakeRig call; building a second rig in a test replaces it.
    engine::Camera* cameraComponent = nullptr;
};

TEST_F(AutoCamTest, AStillTargetIsSettledAboveAtTheOffsetLessTheFollowedFraction) {
    GameObject& target = Target("Car", {10.0f, 2.0f, 30.0f});
    auto& rig = MakeRig<AutoCam>({0.0f, 0.0f, 0.0f}, &target);
    rig.xOffset = 4.0f;
    const float f = rig.m_MoveSpeed * kStep;  // 0.06
    // One step gives x = 10 + 4 * 0.94 = 13.76, y = 2 + 58 * 0.94 = 56.52 and z = 30 * 0.06 = 1.8.
    rig.FollowTarget(kStep);
    ExpectNear(rig.transform().position(),
               {10.0f + 4.0f * (1 - f), 2.0f + 58.0f * (1 - f), 30.0f * f});
    // x and y start again from the offsets in each step, so they read the same after 401 steps as
    // after one. z carries over: its gap shrinks to 0.94 of itself per step and ends far below the
    // tolerance.
    for (int i = 0; i < 400; ++i) rig.FollowTarget(kStep);
    ExpectNear(rig.transform().position(), {10.0f + 4.0f * (1 - f), 2.0f + 58.0f * (1 - f), 30.0f});

    // A step of no duration, or with no target, moves nothing.
    const Vector3 settled = rig.transform().position();
    // Moved far away, so that any following in the next two calls would show in the exact
    // comparison.
    target.transform().SetPosition({-50.0f, 0.0f, 0.0f});
    rig.FollowTarget(0.0f);
    rig.target = nullptr;
    rig.FollowTarget(kStep);
    EXPECT_EQ(rig.transform().position(), settled);
}

TEST_F(AutoCamTest, ATargetSpinningPastTheLimitStopsTheRigTurningWithIt) {
    struct Case {
        float degreesPerSecond;
        float turnAmount;  // where the turn amount settles
    };
    // The expected amounts form a ramp: 1 up to 67.5 degrees per second, 0 from 90 up, and linear
    // between, so 78.75 gives (90 - 78.75) / 22.5 = 0.5.
    for (const Case& c : {Case{180.0f, 0.0f}, Case{90.0f, 0.0f}, Case{78.75f, 0.5f},
                          Case{67.5f, 1.0f}, Case{30.0f, 1.0f}}) {
        SCOPED_TRACE(c.degreesPerSecond);
        // A runtime per case, so that no turn amount or rotation carries over from the case
        // before.
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        GameObject& target = rt.CreateObject("Car");
        GameObject& root = rt.CreateObject("CameraRig");
        auto& rig = root.AddComponent<AutoCam>();
        rig.target = target;
        // Starts between the two ends, so settling at 0 or at 1 both need a real change.
        rig.m_CurrentTurnAmount = 0.5f;
        float heading = 0.0f;
        for (int i = 0; i < 500; ++i) {  // 10 s
            heading += c.degreesPerSecond * kStep;
            target.transform().SetRotation(engine::Euler(0.0f, heading, 0.0f));
            rig.FollowTarget(kStep);
        }
        EXPECT_NEAR(rig.m_CurrentTurnAmount, c.turnAmount, 0.02f);
        // Stopped, the rig holds its heading; free to turn, it keeps turning after the target.
        const engine::Quaternion before = root.transform().rotation();
        heading += c.degreesPerSecond * kStep;
        target.transform().SetRotation(engine::Euler(0.0f, heading, 0.0f));
        rig.FollowTarget(kStep);
        // Both sides are true or both false: a rig with a turn amount near 0 has to hold still,
        // and one at 0.5 or 1 has to move in this one extra step.
        EXPECT_EQ(engine::Angle(before, root.transform().rotation()) > 0.01f, c.turnAmount > 0.01f);
    }
}

TEST_F(AutoCamTest, InVelocityModeTheRigFacesAlongTheTargetsMotionWhenItHasAny) {
    // A target with a body moving fast enough is faced along its velocity; one without a
    // body, or too slow, along its forward axis.
    GameObject& fast = Target("Car", {0.0f, 0.0f, 0.0f});
    fast.transform().SetRotation(engine::Euler(0.0f, 90.0f, 0.0f));  // facing +x
    auto& body = fast.AddComponent<engine::Rigidbody>();
    body.useGravity = false;
    // The car faces +x but will move along -z, so the final heading tells which of the two the rig
    // used.
    auto& rig = MakeRig<AutoCam>({0.0f, 0.0f, 0.0f}, &fast);
    rig.m_FollowVelocity = true;
    rig.m_TurnSpeed = 50.0f;
    StepFrames(1, kStep);  // the rig starts and takes the target's body
    body.SetVelocity({0.0f, 0.0f, -10.0f});
    // The frames are not stepped here, so the car stays in place and keeps the velocity just set
    // while the rig turns for 4 s of follow time.
    for (int i = 0; i < 200; ++i) rig.FollowTarget(kStep);
    ExpectNear(rig.transform().forward(), {0.0f, 0.0f, -1.0f}, 0.01f);

    GameObject& bodiless = Target("Crate", {0.0f, 0.0f, 0.0f});
    // The change goes through SetTarget, which has to replace the remembered body as well as the
    // target; the last check pins that it is null for a crate without one.
    rig.SetTarget(&bodiless);  // its forward is +z; the car's body is not read for it
    for (int i = 0; i < 200; ++i) rig.FollowTarget(kStep);
    ExpectNear(rig.transform().forward(), {0.0f, 0.0f, 1.0f}, 0.01f);
    EXPECT_EQ(rig.targetRigidbody.get(), nullptr);
}

TEST_F(AutoCamTest, TheVehicleRigComesDownToEightMetresOverAVanAndStaysThere) {
    struct Case {
        const char* name;
        float height;
    };
    for (const Case& c : {Case{"PlayerVan", 8.0f}, Case{"Van", 8.0f}, Case{"Car", 58.0f}}) {
        SCOPED_TRACE(c.name);
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        GameObject& van = rt.CreateObject(c.name);
        van.transform().SetPosition({5.0f, 1.0f, 0.0f});
        auto& rig = rt.CreateObject("CameraRig").AddComponent<AutoCamVehicle>();
        rig.xOffset = 3.0f;
        rig.target = van;
        // The van branch needs a positive duration, so even "Van" keeps the 58 m height here.
        rig.FollowTarget(0.0f);
        EXPECT_FLOAT_EQ(rig.yOffset, 58.0f) << "a step of no duration changes nothing";
        rig.FollowTarget(kStep);
        EXPECT_FLOAT_EQ(rig.yOffset, c.height);
        // The height is changed before the base step runs, so the same step already uses it: 1 + 8
        // * 0.94 = 8.52 over a van, 1 + 58 * 0.94 = 55.52 over the car.
        EXPECT_NEAR(rig.transform().position().y, 1.0f + c.height * (1 - 3.0f * kStep), 1e-4f);
    }
    GameObject& van = Target("PlayerVan", {0.0f, 0.0f, 0.0f});
    GameObject& car = Target("Car", {40.0f, 0.0f, 0.0f});
    auto& rig = MakeRig<AutoCamVehicle>({0.0f, 0.0f, 0.0f}, &van);
    rig.FollowTarget(kStep);
    // No branch restores the offsets for other targets, so the rig stays at 8 m over the car.
    rig.SetTarget(&car);
    for (int i = 0; i < 5; ++i) rig.FollowTarget(kStep);
    EXPECT_FLOAT_EQ(rig.yOffset, 8.0f);
    EXPECT_FLOAT_EQ(rig.xOffset, 0.0f);
}

TEST_F(AutoCamTest, ThePlayerRigsTrackPositionAndNeverTurn) {
    GameObject& player = Target("Player", {10.0f, 0.0f, 20.0f});
    auto& rig = MakeRig<AutoCamNew>({0.0f, 0.0f, 0.0f}, &player);
    rig.player = player;
    rig.transform().SetRotation(engine::Euler(60.0f, 15.0f, 0.0f));
    const engine::Quaternion placed = rig.transform().rotation();
    for (int i = 0; i < 300; ++i) {
        // The player spins 3 degrees per step, so a rig that turned at all would fail the exact
        // comparison below.
        player.transform().SetRotation(engine::Euler(0.0f, 3.0f * static_cast<float>(i), 0.0f));
        rig.FollowTarget(kStep);
    }
    EXPECT_EQ(rig.transform().rotation(), placed);
    // Snapped over the player, then the fraction f of the way back down to the target.
    const float f = 3.0f * kStep;
    // Player and target are the same object, so x and z have no gap to close and only the height
    // drops, to 58 * 0.94 = 54.52.
    ExpectNear(rig.transform().position(), {10.0f, 58.0f * (1 - f), 20.0f});

    auto& modified = MakeRig<AutoCamModified>({0.0f, 0.0f, 0.0f}, &player);
    modified.player = player;
    const engine::Quaternion modifiedPlaced = modified.transform().rotation();
    // The player was left at 3 * 299 = 897 degrees, which is 177, so it faces well away from the
    // rig's own heading while these steps run.
    for (int i = 0; i < 100; ++i) modified.FollowTarget(kStep);
    EXPECT_EQ(modified.transform().rotation(), modifiedPlaced);
}

TEST_F(AutoCamTest, AimingZoomsTheMainCameraFrom50To25InAboutFiveSixthsOfASecond) {
    GameObject& player = Target("Player", {0.0f, 0.0f, 0.0f});
    auto& animator = player.AddComponent<engine::Animator>();
    animator.SetController(AimingController());
    auto& rig = MakeRig<AutoCamModified>({0.0f, 0.0f, 0.0f}, &player);
    rig.player = player;
    animator.SetBool("Aiming", true);
    int steps = 0;
    // The step limit ends the loop if the zoom never reaches 25; the time check then fails instead
    // of the test hanging.
    while (cameraComponent->fieldOfView > 25.0f && steps < 1000) {
        rig.FollowTarget(kStep);
        ++steps;
    }
    // 25 degrees in about 0.83 s is 30 per second, or 0.6 per step: 42 steps, 0.84 s. The later
    // tolerance of 0.6 is that one step.
    EXPECT_NEAR(static_cast<float>(steps) * kStep, 0.83f, 0.03f);
    // Further steps while still aiming must hold the zoom near 25, not carry it on.
    for (int i = 0; i < 20; ++i) rig.FollowTarget(kStep);
    EXPECT_NEAR(cameraComponent->fieldOfView, 25.0f, 0.6f) << "at most one step past";
    EXPECT_EQ(rig.mainCamera.get(), cameraComponent);
    EXPECT_EQ(rig.animator.get(), &animator);

    animator.SetBool("Aiming", false);
    // 60 steps are 1.2 s, more than the 0.83 s the way back takes at the same rate.
    for (int i = 0; i < 60; ++i) rig.FollowTarget(kStep);
    EXPECT_NEAR(cameraComponent->fieldOfView, 50.0f, 0.6f);
}

TEST_F(AutoCamTest, ThePlayerRigsDoNothingWithoutTheirPlayerOrMainCamera) {
    GameObject& player = Target("Player", {10.0f, 0.0f, 20.0f});
    auto& rig = MakeRig<AutoCamModified>({1.0f, 2.0f, 3.0f}, &player);
    // Three steps but one expected message: the warning must not repeat each step. The target is
    // set, so only the unset player can hold the rig still.
    for (int i = 0; i < 3; ++i) rig.FollowTarget(kStep);
    ExpectNear(rig.transform().position(), {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(LogCount("player is not set"), 1u);

    rig.player = player;
    // The rig looks the camera up by name, so renaming it is enough to hide it, while its
    // component stays alive to show that the field of view was not touched.
    runtime.Find("MainCamera")->name = "OtherCamera";
    for (int i = 0; i < 3; ++i) rig.FollowTarget(kStep);
    ExpectNear(rig.transform().position(), {1.0f, 2.0f, 3.0f});
    EXPECT_EQ(LogCount("no camera named MainCamera"), 1u);
    EXPECT_FLOAT_EQ(cameraComponent->fieldOfView, 50.0f);
}

TEST_F(AutoCamTest, TheBaseFindsItsCameraTargetsThePlayerAndFollowsInItsOwnStep) {
    // Named "Hero" so that only the tag can lead the rig to it.
    GameObject& player = Target("Hero", {0.0f, 0.0f, 50.0f});
    player.tag = "Player";
    auto& rig = MakeRig<AutoCam>({0.0f, 0.0f, 0.0f}, nullptr, true);
    // Checked before any frame is stepped: the camera and pivot are found when the rig is
    // activated.
    EXPECT_EQ(rig.cam->name, "MainCamera");
    EXPECT_EQ(rig.pivot->name, "Pivot");
    StepFrames(1, kStep);
    EXPECT_EQ(rig.target.get(), &player);
    EXPECT_GT(rig.transform().position().z, 0.0f) << "followed in the physics step";

    // An inactive target is given up for the object tagged "Player" now.
    GameObject& stand = Target("Stand-in", {0.0f, 0.0f, -50.0f});
    stand.tag = "Player";
    player.tag = "Untagged";
    player.SetActive(false);
    StepFrames(1, kStep);
    EXPECT_EQ(rig.target.get(), &stand);

    // At time scale 0 there is no physics step; in the late step the rig still follows.
    runtime.time.timeScale = 0.0f;
    const Vector3 held = rig.transform().position();
    StepFrames(3, kStep);
    EXPECT_EQ(rig.transform().position(), held);
    runtime.time.timeScale = 1.0f;
    rig.updateType = TargetFollower::UpdateType::LateUpdate;
    StepFrames(1, kStep);
    EXPECT_LT(rig.transform().position().z, held.z);

    rig.updateType = TargetFollower::UpdateType::ManualUpdate;
    const Vector3 manual = rig.transform().position();
    StepFrames(3, kStep);
    EXPECT_EQ(rig.transform().position(), manual);
    // Frames no longer move the rig in this mode; the explicit call is what does.
    rig.ManualUpdate();
    EXPECT_NE(rig.transform().position(), manual);
}

}  // namespace
}  // namespace game
