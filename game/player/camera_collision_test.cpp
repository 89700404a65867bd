#include "game/player/camera_collision.h"

#include <gtest/gtest.h>

#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/vehicles/vehicle_follow_camera.h"
#include "game/player/free_camera_look.h"
#include "game/player/rig_catch_up.h"

namespace game {
namespace {

// The player at the origin (head 1.4 m up), the camera 5 m behind it on a rig that puts it
// there every frame, as the orbit rig's view offset does.
class CameraCollisionTest : public engine::testing::RuntimeFixture {
protected:
    engine::GameObject& player = Object("Player");
    engine::GameObject& rig = Object("CameraRig");
    engine::GameObject& camera = Object("MainCamera");
    CameraCollision* collision = nullptr;
    const engine::Vector3 head{0.0f, 1.4f, 0.0f};

    void SetUp() override {
        auto& capsule = player.AddComponent<engine::CapsuleCollider>();
        capsule.height = 3.0f;  // the head is inside it: its own collider never counts
        player.AddComponent<engine::Rigidbody>().isKinematic = true;
        camera.transform().SetParent(&rig.transform(), false);
        collision = &camera.AddComponent<CameraCollision>();
        collision->target = engine::Ref<engine::GameObject>(player);
    }

    engine::GameObject& Wall(engine::Vector3 at, engine::Vector3 size = {6.0f, 6.0f, 0.4f}) {
        engine::GameObject& wall = Object("Wall");
        wall.transform().SetPosition(at);
        wall.AddComponent<engine::BoxCollider>().size = size;
        return wall;
    }

    // One frame, the rig placing the camera 5 m behind and level with the head first.
    void Frame() {
        camera.transform().SetLocalPosition({0.0f, 1.4f, -5.0f});
        runtime.Step(engine::testing::kTestFrame);
    }
    float FromHead() const { return engine::Distance(camera.transform().position(), head); }
};

TEST_F(CameraCollisionTest, AWallBetweenPullsTheCameraInFrontOfItAtOnceAndItEasesBackOut) {
    engine::GameObject& wall = Wall({0.0f, 1.0f, -3.0f});  // near face 2.8 m behind the player
    Frame();
    // In front of the wall by the sphere's radius, on the line to the head.
    EXPECT_NEAR(FromHead(), 2.8f - 0.3f, 0.02f);
    EXPECT_NEAR(camera.transform().position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(camera.transform().position().y, 1.4f, 1e-4f);
    Frame();
    EXPECT_NEAR(FromHead(), 2.5f, 0.02f);  // it stays: the rig's own place is not built upon

    wall.SetActive(false);
    Frame();
    const float firstOut = FromHead();
    EXPECT_GT(firstOut, 2.5f);
    EXPECT_LT(firstOut, 4.0f);  // eased, not snapped
    for (int i = 0; i < 180; ++i) Frame();
    EXPECT_NEAR(FromHead(), 5.0f, 1e-3f);
    EXPECT_NEAR(collision->distance(), 5.0f, 1e-3f);
}

TEST_F(CameraCollisionTest, OnlyTheStaticWorldInTheWayPullsTheCameraIn) {
    struct Case {
        const char* name;
        engine::Vector3 wallAt;
        bool moving;  // on a body: a car or a character crossing the view
        float expected;
    };
    const Case cases[] = {
        {"nothing between", {20.0f, 0.0f, 0.0f}, false, 5.0f},
        {"behind the camera", {0.0f, 1.0f, -6.0f}, false, 5.0f},
        {"beside the line of sight", {3.5f, 1.0f, -3.0f}, false, 5.0f},
        {"a car passing between", {0.0f, 1.0f, -3.0f}, true, 5.0f},
        {"a wall close behind the player", {0.0f, 1.0f, -1.0f}, false, 0.5f},
        {"right at the player's back", {0.0f, 1.0f, -0.6f}, false, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::GameObject& wall = Wall(c.wallAt);
        if (c.moving) wall.AddComponent<engine::Rigidbody>().useGravity = false;
        Frame();
        EXPECT_NEAR(FromHead(), c.expected, 0.03f);
        runtime.Destroy(wall);
        for (int i = 0; i < 240; ++i) Frame();
    }
}

TEST_F(CameraCollisionTest, TheDrivingCameraIsKeptClearOfTheWallBehindTheCar) {
    runtime.Destroy(*collision);
    engine::GameObject& chase = Object("DrivingCamera");
    auto& follow = chase.AddComponent<engine::VehicleFollowCamera>();
    follow.target = engine::Ref<engine::GameObject>(player);
    follow.distance = 6.0f;
    follow.height = 1.4f;
    follow.heightOffset = 1.4f;
    auto& pull = chase.AddComponent<CameraCollision>();
    Wall({0.0f, 1.0f, -4.0f});  // near face at 3.8 m
    StepFrames(3);
    EXPECT_NEAR(engine::Distance(chase.transform().position(), head), 3.8f - 0.3f, 0.05f);
    EXPECT_NEAR(pull.distance(), 3.5f, 0.05f);
}

TEST(RigCatchUp, TheRigJumpsToATargetPutDownFarAwayButEasesAfterAWalkingOne) {
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    engine::GameObject& player = runtime.CreateObject("Player");
    player.AddComponent<engine::Rigidbody>().useGravity = false;
    engine::GameObject& rig = runtime.CreateObject("CameraRig");
    auto& look = rig.AddComponent<FreeCameraLook>();
    look.target = engine::Ref<engine::GameObject>(player);
    look.moveSpeed = 5.0f;
    rig.AddComponent<RigCatchUp>();
    runtime.Step(1.0f / 60.0f);

    player.transform().SetPosition({1.0f, 0.0f, 0.0f});  // a step
    runtime.Step(1.0f / 60.0f);
    EXPECT_LT(rig.transform().position().x, 1.0f);
    player.transform().SetPosition({40.0f, 0.0f, 30.0f});  // out of a car across the city
    runtime.Step(1.0f / 60.0f);
    EXPECT_EQ(rig.transform().position(), engine::Vector3(40.0f, 0.0f, 30.0f));
}

}  // namespace
}  // namespace game
