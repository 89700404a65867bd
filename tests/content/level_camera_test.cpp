// The level scenes' follow cameras stay out of the buildings: with the player's vehicle
// backed up to a block, so that the rig would put the camera inside or behind it, the camera
// comes in front of the wall and the vehicle stays in view; on an open street it keeps the
// rig's place.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/testing/runtime_fixture.h"
#include "game/player/camera_collision.h"
#include "game/register.h"
#include "game/state/layers.h"

namespace {

using engine::GameObject;
using engine::Vector3;

constexpr int kBlockers = engine::LayerBit(game::kSceneryLayer) |
                          engine::LayerBit(game::kWaterLayer);  // the city and the water

class LevelCameraTest : public engine::testing::RuntimeFixture {
protected:
    void SetUp() override {
        game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
        std::string error;
        ASSERT_TRUE(runtime.Get<engine::Assets>().Install(error)) << error;
    }

    // Puts the vehicle on the street at `x`, z = 35 facing south (a block behind it, to the
    // north), lets the rig settle, and tells whether the camera was pulled in and whether the
    // vehicle can be seen from it.
    struct View {
        bool pulledIn;
        bool vehicleSeen;
    };
    View Backed(GameObject& vehicle, GameObject& camera, const Vector3& rigLocal, float x) {
        vehicle.transform().SetPositionAndRotation({x, 0.0f, 35.0f},
                                                   engine::Euler({0.0f, 180.0f, 0.0f}));
        if (auto* body = vehicle.GetComponent<engine::Rigidbody>()) body->SetVelocity({});
        StepSeconds(4.0f);
        const Vector3 focus = vehicle.transform().position() + engine::vec3::up * 1.5f;
        const Vector3 at = camera.transform().position();
        const Vector3 rigPlace = camera.transform().parent()->TransformPoint(rigLocal);
        engine::RaycastHit hit;
        const bool blocked = runtime.Get<engine::Physics>().Raycast(
            focus, at - focus, hit, engine::Distance(at, focus), kBlockers);
        return {engine::Distance(focus, at) < engine::Distance(focus, rigPlace) - 0.5f, !blocked};
    }

    void ExpectCameraKeptOut(const char* scene, const char* vehicleName) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(runtime.scenes.LoadNow(scene));
        GameObject* vehicle = runtime.Find(vehicleName);
        GameObject* camera = runtime.Find("MainCamera");
        ASSERT_TRUE(vehicle && camera);
        ASSERT_NE(camera->GetComponent<game::CameraCollision>(), nullptr);
        const Vector3 rigLocal = camera->transform().localPosition();
        StepSeconds(7.5f);  // past the opening shot
        int pulled = 0;
        for (float x : {50.0f, 70.0f, 90.0f, 120.0f, 140.0f, 160.0f}) {
            SCOPED_TRACE(x);
            const View view = Backed(*vehicle, *camera, rigLocal, x);
            EXPECT_TRUE(view.vehicleSeen);
            pulled += view.pulledIn ? 1 : 0;
        }
        // The street is lined with blocks: some of these places put a wall behind the vehicle.
        EXPECT_GT(pulled, 0);
    }
};

TEST_F(LevelCameraTest, TheVanLevelsCameraStaysOutOfTheBuildings) {
    ExpectCameraKeptOut("Mission1New", "PlayerVan");
}

TEST_F(LevelCameraTest, TheRaceLevelsCameraStaysOutOfTheBuildings) {
    ExpectCameraKeptOut("Mission2New", "PlayerCar");
}

}  // namespace
