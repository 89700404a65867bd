// Aiming by hand in the real City: the bot turns the view through the look drag until the
// rifle points at a pedestrian, the player holds AIM, and the reticle then sits on that
// pedestrian as the player sees him (a ray through the reticle's pixel from the camera on
// screen meets his body); FIRE then kills him.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "app/scenario.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/services/frame_services.h"
#include "game/characters/public_character.h"
#include "game/player/aim_framing.h"
#include "game/player/aim_reticle.h"
#include "game/register.h"

namespace app {
namespace {

using engine::Vector3;
using nlohmann::json;

// The world ray through a screen pixel of the camera's view (the inverse of its projection).
Vector3 RayThroughPixel(const engine::Camera& camera, float x, float y, float width, float height) {
    const float tanHalf = std::tan(engine::kDeg2Rad * camera.fieldOfView * 0.5f);
    const float nx = 2.0f * x / width - 1.0f, ny = 2.0f * y / height - 1.0f;
    const Vector3 local{nx * tanHalf * width / height, ny * tanHalf, 1.0f};
    return glm::normalize(camera.transform().rotation() * local);
}

bool Within(const engine::GameObject& part, const engine::GameObject& whole) {
    for (const engine::Transform* t = &part.transform(); t; t = t->parent())
        if (&t->gameObject() == &whole) return true;
    return false;
}

class CityAimTest : public ::testing::Test {
protected:
    engine::Runtime runtime{engine::RuntimeOptions{.seed = 1, .echoLog = false}};

    void SetUp() override {
        engine::CreateFrameServices(runtime);
        runtime.Get<engine::Audio>().OpenSilent();
        game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
        std::string error;
        ASSERT_TRUE(runtime.Get<engine::Assets>().Install(error)) << error;
        ASSERT_TRUE(runtime.scenes.LoadNow("City"));
    }

    json Run(const char* steps) {
        std::string error;
        auto scenario =
            ParseScenario(json::parse(std::string(R"({"scene": "City", "steps": )") + steps + "}"),
                          "aim.json", runtime, error);
        EXPECT_TRUE(scenario) << error;
        if (!scenario) return json::object();
        return RunScenario(runtime, *scenario);
    }
};

TEST_F(CityAimTest, TheReticleLiesOnThePedestrianTheRifleIsAimedAtAndFireKillsHim) {
    // South of the block west of the yard, a pedestrian walking towards the player.
    const json aimed = Run(R"([{"wait": 0.5}, {"move": {"object": "Player", "to": [84, 0, -42]}},
        {"wait": 1.0}, {"aimAt": "Pedestrian03"},
        {"call": "ThirdPersonShooter.AimUp", "object": "Player"}, {"wait": 0.4}])");
    ASSERT_TRUE(aimed.value("passed", false)) << aimed.dump(1).substr(0, 3000);

    auto* reticle = runtime.FindObjectOfType<game::AimReticle>();
    auto* framing = runtime.FindObjectOfType<game::AimFraming>();
    engine::GameObject* pedestrian = runtime.Find("Pedestrian03");
    ASSERT_TRUE(reticle && framing && pedestrian);
    EXPECT_FLOAT_EQ(framing->weight(), 1.0f);  // the view frames the shot over the shoulder
    ASSERT_TRUE(reticle->shown());
    EXPECT_TRUE(reticle->onPerson());

    const engine::Camera* camera = engine::Camera::viewing(runtime);
    ASSERT_NE(camera, nullptr);
    const auto& input = runtime.Get<engine::Input>();
    const float w = static_cast<float>(input.screenWidth());
    const float h = static_cast<float>(input.screenHeight());
    const engine::Vector2 at = reticle->screenPoint();
    // On the screen, and near its middle: the framing keeps the shot in view.
    EXPECT_GT(at.x, w * 0.3f);
    EXPECT_LT(at.x, w * 0.7f);
    EXPECT_GT(at.y, h * 0.3f);
    EXPECT_LT(at.y, h * 0.7f);
    engine::RaycastHit seen;
    ASSERT_TRUE(runtime.Get<engine::Physics>().Raycast(
        camera->transform().position(), RayThroughPixel(*camera, at.x, at.y, w, h), seen, 200.0f));
    ASSERT_TRUE(seen.gameObject);
    EXPECT_TRUE(Within(*seen.gameObject, *pedestrian))
        << "the reticle's pixel shows " << seen.gameObject->name;

    const json shot = Run(R"([{"shootAt": "Pedestrian03"}])");
    EXPECT_TRUE(shot.value("passed", false)) << shot.dump(1).substr(0, 3000);
    auto* person = pedestrian->GetComponent<game::PublicCharacter>();
    ASSERT_NE(person, nullptr);
    EXPECT_TRUE(person->death);
}

}  // namespace
}  // namespace app
