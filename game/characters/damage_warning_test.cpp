/*
 * Runs DamageWarning and SpottedMarker in a stepped runtime and reads the results off the images,
 * the minimap dot and the notice object. The fixture builds a player, a camera and a warning wired
 * by hand to its images. Each test steps a frame first, then causes a hit or a sighting, steps
 * again and compares colours, outline or visibility. Later waits come from the component's own
 * settings, so changed defaults mostly carry through.
 */
#include "game/characters/damage_warning.h"

#include <array>

#include "engine/render/camera.h"
#include "engine/render/map_marker.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/image.h"
#include "game/characters/done_enemy_sight.h"
#include "game/characters/done_player_health.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Vector3;

// Members initialise in the order they are declared, and that order matters: MakeWarning uses
// `health` and writes `innerBand`, so both stand before `warning`.
class DamageWarningTest : public engine::testing::RuntimeFixture {
protected:
    GameObject& player = Object("Player");
    DonePlayerHealth& health = player.AddComponent<DonePlayerHealth>();
    GameObject& view = MakeView();
    // Declared after `warning`, this null initialiser would run last and wipe out the pointer
    // MakeWarning had stored.
    engine::Image* innerBand = nullptr;
    DamageWarning& warning = MakeWarning();

    GameObject& MakeView() {
        GameObject& v = Object("MainCamera");
        v.tag = "MainCamera";
        v.AddComponent<engine::Camera>();
        // Shooter positions in the cases are judged from here: one at z = -4 has no part ahead of
        // or behind an unturned view.
        v.transform().SetPosition({0, 2, -4});
        return v;
    }
    engine::Image& Edge(const char* name) {
        auto& image = Object(name).AddComponent<engine::Image>();
        // Alpha starts at 1, so an edge that later reads 0 was set by the warning and not merely
        // left alone.
        image.color = {0.8f, 0.0f, 0.0f, 1.0f};
        return image;
    }
    DamageWarning& MakeWarning() {
        auto& w = Object("DamageWarning").AddComponent<DamageWarning>();
        w.playerHealth = health;
        w.flashLeft = Edge("FlashLeft");
        w.flashRight = Edge("FlashRight");
        // A narrower band inside the right one deepens the red toward the edge.
        innerBand = &Edge("FlashRightBand");
        innerBand->transform().SetParent(&w.flashRight->transform());
        w.flashTop = Edge("FlashTop");
        w.flashBottom = Edge("FlashBottom");
        auto& frame = Object("HealthBar").AddComponent<engine::Image>();
        frame.outlineWidth = 0.0f;
        w.healthFrame = frame;
        w.spottedNotice = Object("SpottedNotice");
        return w;
    }
    // The flash each edge shows: left, right, top, bottom.
    std::array<float, 4> Flash() const {
        return {warning.flashLeft->color.a, warning.flashRight->color.a, warning.flashTop->color.a,
                warning.flashBottom->color.a};
    }
};

TEST_F(DamageWarningTest, AHitFlashesTheEdgeTowardTheShooterAndFades) {
    struct Case {
        const char* where;
        float viewYaw;  // degrees
        Vector3 shooter;
        std::array<float, 4> flash;  // left, right, top, bottom, at full strength
    };
    const float a = warning.flashAlpha;
    StepFrames(1);
    // The view stands at x 0, z -4, so a shooter at (10, 0, 6) is 10 to the right and 10 ahead.
    // Each share is 10 / 14.14 = 0.7071, which with the default flashAlpha of 0.7 makes 0.495 on
    // both the right and the top edge.
    for (const Case& c : {
             Case{"on the right", 0, {12, 0, -4}, {0, a, 0, 0}},
             Case{"on the left", 0, {-12, 0, -4}, {a, 0, 0, 0}},
             Case{"ahead", 0, {0, 0, 15}, {0, 0, a, 0}},
             Case{"behind", 0, {0, 0, -20}, {0, 0, 0, a}},
             Case{"on the right, the view turned right", 90, {12, 0, -4}, {0, 0, a, 0}},
             Case{"ahead and to the right", 0, {10, 0, 6}, {0, a * 0.7071f, a * 0.7071f, 0}},
         }) {
        SCOPED_TRACE(c.where);
        // Turned before the hit, because the edges depend on the view's heading. At yaw 90 the
        // view faces +x, so the shooter at (12, 0, -4), on the right in the first case, is now
        // straight ahead.
        view.transform().SetRotation(engine::Euler({0, c.viewYaw, 0}));
        const float before = health.health;
        health.TakeDamage(45.0f, c.shooter);
        StepFrames(1);
        EXPECT_FLOAT_EQ(health.health, before - 45.0f) << "the loss is the shot's";
        const auto flash = Flash();
        // The tolerance of 0.05 is well below the gap between a full flash (0.7) and a diagonal
        // one (0.495), so the two cannot be confused.
        for (int edge = 0; edge < 4; ++edge)
            EXPECT_NEAR(flash[edge], c.flash[edge], 0.05f) << "edge " << edge;
        EXPECT_EQ(innerBand->color.a, flash[1]) << "the right edge's inner band with it";
        StepSeconds(warning.flashSeconds);
        for (float alpha : Flash()) EXPECT_EQ(alpha, 0.0f) << "faded out";
        // Refilled for the next case: from 100, three hits of 45 would already leave -35.
        health.health = 100.0f;
    }
}

TEST_F(DamageWarningTest, TheHealthBarPulsesAfterAHitAndThenLooksAsBefore) {
    StepFrames(1);
    EXPECT_EQ(warning.healthFrame->outlineWidth, 0.0f);
    health.TakeDamage(45.0f, {0, 0, 10});
    StepFrames(1);
    EXPECT_EQ(warning.healthFrame->outlineWidth, warning.pulseWidth);
    EXPECT_GT(warning.healthFrame->outlineColor.a, 0.5f);
    StepSeconds(warning.pulseSeconds + 0.1f);
    EXPECT_EQ(warning.healthFrame->outlineWidth, 0.0f);
    // MakeWarning leaves the frame's outline colour at its default, so a fresh Image holds the
    // colour that must come back.
    EXPECT_EQ(warning.healthFrame->outlineColor, engine::Image().outlineColor);
}

// Walks through three sightings: the first shows the notice, one about 5 s after the last stays
// silent, and one after 21 s without any shows it again (quietSeconds is 20).
TEST_F(DamageWarningTest, SpottedShowsOnceForASightingAndAgainOnlyAfterAQuietWhile) {
    GameObject& police = Object("Police(Clone)");
    auto& sight = police.AddComponent<DoneEnemySight>();
    sight.SetEnabled(false);  // set by hand here
    auto& dot = police.AddComponent<engine::MapMarker>();
    // Colour and size are set before the first step, so that they are the normal look the marker
    // must return to.
    dot.color = {1.0f, 0.23f, 0.23f, 1.0f};
    dot.size = 6.0f;
    auto& marker = police.AddComponent<SpottedMarker>();
    GameObject& notice = *warning.spottedNotice;
    StepFrames(1);
    EXPECT_FALSE(notice.activeSelf());

    sight.playerInSight = true;
    // Two frames let the report pass from the marker to the warning whichever of them updates
    // first.
    StepFrames(2);
    EXPECT_TRUE(notice.activeSelf());
    EXPECT_EQ(dot.color, marker.spottedColor) << "his dot brightens";
    EXPECT_EQ(dot.size, marker.spottedSize);
    StepSeconds(warning.noticeSeconds + 0.1f);
    EXPECT_FALSE(notice.activeSelf()) << "a short notice, though he still sees the player";

    sight.playerInSight = false;
    StepFrames(1);
    EXPECT_EQ(dot.color, engine::Color(1.0f, 0.23f, 0.23f, 1.0f));
    EXPECT_EQ(dot.size, 6.0f);
    StepSeconds(5.0f);
    sight.playerInSight = true;
    StepFrames(2);
    EXPECT_FALSE(notice.activeSelf()) << "seen again soon after: no second notice";

    sight.playerInSight = false;
    StepSeconds(warning.quietSeconds + 1.0f);
    sight.playerInSight = true;
    StepFrames(2);
    EXPECT_TRUE(notice.activeSelf()) << "the first sighting after a quiet while";
}

}  // namespace
}  // namespace game
