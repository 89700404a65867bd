/*
 * Checks the player's health, the shared sighting record and the health bar in a live runtime. The
 * fixture builds the record first and the player second; its tests write health or position
 * directly, step frames and read what the updates made of them. The bar tests do without the
 * fixture: one builds a fresh runtime with a canvas for each row of its table, the other prepares
 * a scene text and expects it to be refused.
 */
#include <cmath>
#include <limits>

#include "engine/animation/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/input/input.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/characters/done_player_health.h"
#include "game/characters/health_bar.h"

namespace game {
namespace {

using engine::GameObject;

// Members are initialised in the order they are declared: the record must exist before the
// player's DonePlayerHealth wakes and looks it up by tag.
class PlayerHealthTest : public engine::testing::RuntimeFixture {
protected:
    GameObject& record = MakeRecord();
    DoneLastPlayerSighting& sighting = *record.GetComponent<DoneLastPlayerSighting>();
    GameObject& player = Object("Player");
    DonePlayerHealth& health = player.AddComponent<DonePlayerHealth>();

    GameObject& MakeRecord() {
        GameObject& r = Object("LastPlayerSighting");
        r.tag = "LastPlayerSighting";
        // Inactive while it is being built, so that its Awake runs when the "secondaryMusic" child
        // is already there to be found.
        r.SetActive(false);
        r.AddComponent<engine::AudioSource>().playOnAwake = false;
        r.AddComponent<DoneLastPlayerSighting>();
        GameObject& music = Object("secondaryMusic");
        music.transform().SetParent(&r.transform());
        music.AddComponent<engine::AudioSource>().playOnAwake = false;
        r.SetActive(true);
        return r;
    }
};

TEST_F(PlayerHealthTest, FindsTheSharedRecordAndMirrorsHealth) {
    EXPECT_EQ(health.lastPlayerSighting.get(), &sighting);
    ASSERT_TRUE(sighting.panicAudio);
    EXPECT_EQ(&sighting.panicAudio->gameObject(), &record.transform().GetChild(0).gameObject());
    health.TakeDamage(30.0f);
    // 100 - 30 = 70, but the mirror is written in Update, so it takes a frame to show.
    StepFrames(1);
    EXPECT_FLOAT_EQ(runtime.statics<Globals>().Health, 70.0f);
}

TEST_F(PlayerHealthTest, ExactlyZeroIsDeathThenTheRecordIsHeldAtReset) {
    health.health = 0.0f;
    sighting.position = {5, 0, 5};
    // This frame only marks the death; the branch that resets the record runs from the next update
    // on.
    StepFrames(1);
    EXPECT_TRUE(health.playerDead);
    EXPECT_TRUE(sighting.HasSighting()) << "the dying frame leaves the record alone";
    sighting.position = {6, 0, 6};
    StepFrames(1);
    EXPECT_FALSE(sighting.HasSighting());
    EXPECT_FLOAT_EQ(runtime.statics<Globals>().Health, 0.0f);
}

TEST_F(PlayerHealthTest, MusicCrossFadesWhileASightingStands) {
    auto* own = record.GetComponent<engine::AudioSource>();
    own->volume = 1.0f;
    sighting.panicAudio->volume = 0.0f;
    sighting.position = {1, 2, 3};
    // Each frame closes 2% of the gap, so 30 frames leave 0.98^30, about 0.55, of it: the own
    // music falls from 1 to about 0.55 and the panic music climbs to about 0.8 x 0.45 = 0.36.
    StepFrames(30, 0.02f);  // blend factor 0.02 per frame
    EXPECT_LT(own->volume, 0.6f);
    EXPECT_GT(sighting.panicAudio->volume, 0.3f);
    const float ownReached = own->volume;
    sighting.position = sighting.resetPosition;
    StepFrames(30, 0.02f);
    EXPECT_FLOAT_EQ(own->volume, ownReached) << "after the reset only the panic music fades";
    EXPECT_LT(sighting.panicAudio->volume, 0.3f);
}

TEST(HealthBarMathTest, TextPositionAndColourByHealth) {
    struct Case {
        float health;
        const char* text;
        HealthBar::Rgba colour;
        float barFraction;  // 0 at the empty position, 1 at full
    };
    // At 62.5 the half is 50, so red is (62.5 - 50) x -200 / 50 + 200 = 150, and the label rounds
    // the tie to the even 62. At 25 green is 25 x 200 / 50 = 100. NaN fails every comparison, so
    // it takes the lower branch with green 0.
    const Case cases[] = {
        {100.0f, "Health: 100", {0, 200, 0, 255}, 1.0f},
        {62.5f, "Health: 62", {150, 200, 0, 255}, 0.625f},
        {25.0f, "Health: 25", {255, 100, 0, 255}, 0.25f},
        {0.0f, "Health: 0", {255, 0, 0, 255}, 0.0f},
        {-35.0f, "Health: 0", {255, 0, 0, 255}, -0.35f},
        // Far beyond the bar (a hit of huge damage): no int conversion may overflow. The bar's
        // position is not judged there.
        {-std::numeric_limits<float>::infinity(), "Health: 0", {255, 0, 0, 255}, NAN},
        {1e20f, "Health: 100000002004087734272", {0, 200, 0, 255}, NAN},
        {NAN, "Health: 0", {255, 0, 0, 255}, NAN},
    };
    for (const Case& c : cases) {
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        GameObject& canvasObject = rt.CreateObject("Canvas");
        canvasObject.AddComponent<engine::Canvas>();
        canvasObject.AddComponent<engine::RectTransform>();
        GameObject& bar = rt.CreateObject("Bar");
        bar.transform().SetParent(&canvasObject.transform());
        auto& rect = bar.AddComponent<engine::RectTransform>();
        rect.sizeDelta = {200, 20, 0};
        auto& image = bar.AddComponent<engine::Image>();
        auto& label = rt.CreateObject("Label").AddComponent<engine::Text>();
        GameObject& player = rt.CreateObject("Player");
        player.AddComponent<DonePlayerHealth>().health = c.health;

        GameObject& hud = rt.CreateObject("HealthBar");
        // Start takes the bar's present place as the full position, so the references must be set
        // before the object is activated.
        hud.SetActive(false);
        auto& healthBar = hud.AddComponent<HealthBar>();
        healthBar.healthTransform = rect;
        healthBar.healthText = label;
        healthBar.visualHealth = image;
        healthBar.player = player;
        hud.SetActive(true);
        const float startX = rect.position().x;
        const float width = rect.screenRect().width;
        rt.Step(1.0f / 60.0f);

        EXPECT_EQ(label.text, c.text) << c.health;
        EXPECT_EQ(HealthBar::HealthColour(c.health, 100.0f), c.colour) << c.health;
        EXPECT_NEAR(image.color.r, c.colour.r / 255.0f, 1e-6f);
        EXPECT_NEAR(image.color.g, c.colour.g / 255.0f, 1e-6f);
        if (!std::isnan(c.barFraction)) {
            // The empty position is one bar width left of the start, so a fraction of 0.25 stands
            // three quarters of a width left of it.
            EXPECT_NEAR(rect.position().x, startX - width + c.barFraction * width, 1e-3f)
                << c.health;
        }
    }
}

}  // namespace
}  // namespace game

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/services/frame_services.h"
#include "game/register.h"

namespace game {
namespace {

TEST(HealthBarLoadTest, MaxHealthNotAboveZeroIsRefusedAtLoad) {
    // Both lie below the field's lower bound of 0.001, so the range error is the one expected.
    for (const char* value : {"0", "-5"}) {
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        RegisterGameComponents(rt.Get<engine::ComponentRegistry>());
        std::string error;
        const std::string scene = std::string(R"({"objects": [{"name": "Hud", "components": [
            {"type": "HealthBar", "maxHealth": )") +
                                  value + "}]}]}";
        EXPECT_FALSE(rt.Get<engine::Assets>().PrepareSceneText("Hud.json", scene, error));
        EXPECT_NE(error.find("Hud.json"), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("/objects/0/components/0/maxHealth: ") + value +
                             " is out of range: maxHealth takes 0.001 to 1000000"),
                  std::string::npos)
            << error;
    }
}

}  // namespace
}  // namespace game
