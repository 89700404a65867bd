// What the HUD shows of where things are and which panel is up: the screen marker over a
// followed object or the arrow at the edge toward it, and one end panel at a time.

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui.h"
#include "game/state/end_panel_stack.h"
#include "game/state/screen_marker.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Vector3;

// A camera at the origin looking north (+z) over a 1280 x 720 screen, a canvas, and a van
// whose marker the HUD shows.
class ScreenMarkerTest : public engine::testing::RuntimeFixture {
protected:
    GameObject& camera = Object("MainCamera");
    GameObject& hud = Object("HUD");
    GameObject& van = Object("YellowVan");
    ScreenMarker* marker = nullptr;
    engine::Text* label = nullptr;

    void SetUp() override {
        camera.tag = "MainCamera";
        camera.AddComponent<engine::Camera>();
        hud.AddComponent<engine::Canvas>();
        hud.AddComponent<engine::RectTransform>();
        GameObject& holder = Child(hud, "VanMarker");
        GameObject& tag = Child(holder, "Tag");
        GameObject& arrow = Child(holder, "EdgeArrow");
        label = &Child(arrow, "EdgeLabel").AddComponent<engine::Text>();
        marker = &holder.AddComponent<ScreenMarker>();
        marker->target = engine::Ref<GameObject>(van);
        marker->height = 0.0f;
        marker->marker = engine::Ref<GameObject>(tag);
        marker->edgeArrow = engine::Ref<GameObject>(arrow);
        marker->edgeLabel = engine::Ref<engine::Text>(*label);
    }
    GameObject& Child(GameObject& parent, const char* name) {
        GameObject& child = Object(name);
        child.AddComponent<engine::RectTransform>();
        child.transform().SetParent(&parent.transform(), false);
        return child;
    }
    void VanAt(Vector3 at) {
        van.transform().SetPosition(at);
        StepFrames(1);
    }
    bool Shows(const char* name) { return runtime.Find(name) != nullptr; }
};

TEST_F(ScreenMarkerTest, InViewTheMarkerFloatsOverTheVanAndTheArrowIsHidden) {
    VanAt({0.0f, 0.0f, 30.0f});  // straight ahead: the middle of the screen
    EXPECT_EQ(marker->shown(), ScreenMarker::Shown::Marker);
    EXPECT_TRUE(Shows("Tag"));
    EXPECT_FALSE(Shows("EdgeArrow"));
    EXPECT_NEAR(marker->screenPoint().x, 640.0f, 0.5f);
    EXPECT_NEAR(marker->screenPoint().y, 360.0f, 0.5f);
    const auto* rect = runtime.Find("Tag")->GetComponent<engine::RectTransform>();
    EXPECT_NEAR(rect->position().x, 640.0f, 0.5f);

    VanAt({5.0f, 2.0f, 30.0f});  // ahead, to the right and above: right of and above the middle
    EXPECT_EQ(marker->shown(), ScreenMarker::Shown::Marker);
    EXPECT_GT(marker->screenPoint().x, 700.0f);
    EXPECT_GT(marker->screenPoint().y, 380.0f);
}

TEST_F(ScreenMarkerTest, OffTheViewAnArrowAtTheEdgeOnTheSideTheVanIsPointsTheWay) {
    struct Case {
        const char* name;
        Vector3 at;
        float x, y;  // where the arrow sits; -1: anywhere along that edge
        const char* label;
    };
    const Case cases[] = {
        {"beyond the right edge", {80.0f, 0.0f, 30.0f}, 1280.0f - 70.0f, -1.0f, "VAN >"},
        {"beyond the left edge", {-80.0f, 0.0f, 30.0f}, 70.0f, -1.0f, "< VAN"},
        {"behind, on the left", {-10.0f, 0.0f, -30.0f}, 70.0f, -1.0f, "< VAN"},
        {"behind, on the right", {10.0f, 0.0f, -30.0f}, 1280.0f - 70.0f, -1.0f, "VAN >"},
        {"straight behind", {0.0f, 0.0f, -30.0f}, 640.0f, 70.0f, "v VAN v"},
        {"high above", {0.0f, 200.0f, 10.0f}, 640.0f, 720.0f - 70.0f, "^ VAN ^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VanAt(c.at);
        EXPECT_EQ(marker->shown(), ScreenMarker::Shown::EdgeArrow);
        EXPECT_FALSE(Shows("Tag"));
        EXPECT_TRUE(Shows("EdgeArrow"));
        EXPECT_NEAR(marker->screenPoint().x, c.x, 1.0f);
        if (c.y >= 0.0f) {
            EXPECT_NEAR(marker->screenPoint().y, c.y, 1.0f);
        }
        // On the screen, inside the margin.
        EXPECT_GE(marker->screenPoint().y, 70.0f - 1.0f);
        EXPECT_LE(marker->screenPoint().y, 720.0f - 70.0f + 1.0f);
        EXPECT_EQ(label->text, c.label);
    }
}

TEST_F(ScreenMarkerTest, NothingShowsWhileTheVanIsGoneOrTheMarkerItselfIsHidden) {
    VanAt({0.0f, 0.0f, 30.0f});
    van.SetActive(false);
    StepFrames(1);
    EXPECT_EQ(marker->shown(), ScreenMarker::Shown::None);
    EXPECT_FALSE(Shows("Tag"));
    EXPECT_FALSE(Shows("EdgeArrow"));

    van.SetActive(true);
    VanAt({80.0f, 0.0f, 30.0f});
    EXPECT_TRUE(Shows("EdgeArrow"));
    runtime.Find("VanMarker")->SetActive(false);  // the game panel it sits in goes away
    StepFrames(1);
    GameObject* arrow = nullptr;
    for (const auto& o : runtime.objects())
        if (o->name == "EdgeArrow") arrow = o.get();
    ASSERT_NE(arrow, nullptr);
    EXPECT_FALSE(arrow->activeSelf());  // and does not come back with the panel by itself
}

// The city's end panels and two in-play panels under one canvas, each a full-screen image.
class EndPanelStackTest : public engine::testing::RuntimeFixture {
protected:
    GameObject& hud = Object("HUD");
    GameObject& gamePanel = Panel("GamePanel", true);
    GameObject& distanceBar = Panel("DistanceBar", true);
    GameObject& gameOver = Panel("GameOverPanel", false);
    GameObject& finish = Panel("MissionFinishPanel", false);
    GameObject& failed = Panel("MissionFailedPanel", false);
    EndPanelStack* stack = nullptr;
    engine::Camera* map = nullptr;  // the minimap, in the game panel

    void SetUp() override {
        hud.AddComponent<engine::Canvas>();
        hud.AddComponent<engine::RectTransform>();
        map = &Object("MiniMap").AddComponent<engine::Camera>();
        map->showsMapMarkers = true;
        map->transform().SetParent(&gamePanel.transform(), false);
        // The game-over panel's own fade, which the death sequence raises.
        gameOver.AddComponent<engine::CanvasGroup>().SetAlpha(0.3f);
        // Its lists set before it wakes, as a scene sets them.
        GameObject& holder = Object("EndPanelStack");
        holder.SetActive(false);
        auto& s = holder.AddComponent<EndPanelStack>();
        for (GameObject* p : {&gameOver, &finish, &failed})
            s.endPanels.push_back(engine::Ref<GameObject>(*p));
        for (GameObject* p : {&gamePanel, &distanceBar})
            s.playPanels.push_back(engine::Ref<GameObject>(*p));
        stack = &s;
        holder.SetActive(true);
        StepFrames(1);
    }
    GameObject& Panel(const char* name, bool active) {
        GameObject& panel = Object(name);
        auto& rect = panel.AddComponent<engine::RectTransform>();
        rect.anchorMin = {0, 0, 0};
        rect.anchorMax = {1, 1, 0};
        rect.sizeDelta = {0, 0, 0};
        panel.AddComponent<engine::Image>();
        panel.transform().SetParent(&hud.transform(), false);
        panel.SetActive(active);
        return panel;
    }
    // The panels drawn this frame, by name.
    std::vector<std::string> Drawn() {
        std::vector<std::string> names;
        for (const auto& item : runtime.Get<engine::Ui>().DrawList())
            if (item.color.a > 0.0f && item.object) names.push_back(item.object->name);
        return names;
    }
    using Names = std::vector<std::string>;
};

TEST_F(EndPanelStackTest, AnEndPanelHidesTheInPlayPanelsAndTheLaterOfTwoReplacesTheEarlier) {
    EXPECT_EQ(Drawn(), (Names{"GamePanel", "DistanceBar"}));
    EXPECT_EQ(stack->shown(), nullptr);

    failed.SetActive(true);  // a mission's result
    StepFrames(1);
    EXPECT_EQ(Drawn(), (Names{"MissionFailedPanel"}));
    EXPECT_EQ(stack->shown(), &failed);
    EXPECT_FALSE(map->enabled());  // the minimap's view goes with its panel

    gameOver.SetActive(true);  // the death's game over, later: it replaces the result
    StepFrames(1);
    EXPECT_EQ(Drawn(), (Names{"GameOverPanel"}));
    // Hidden on screen only: every panel keeps its active flag, and the game over's own fade
    // goes on under the stack's hiding.
    EXPECT_TRUE(failed.activeSelf());
    EXPECT_TRUE(gamePanel.activeSelf());
    EXPECT_FLOAT_EQ(gameOver.GetComponent<engine::CanvasGroup>()->alpha(), 0.3f);
    // What is hidden takes no pointer: the result's button cannot be pressed through.
    EXPECT_EQ(runtime.Get<engine::Ui>().Raycast({640.0f, 360.0f}), &gameOver);

    gameOver.SetActive(false);  // the later one goes: the earlier one is back
    StepFrames(1);
    EXPECT_EQ(Drawn(), (Names{"MissionFailedPanel"}));
    failed.SetActive(false);
    StepFrames(1);
    EXPECT_EQ(Drawn(), (Names{"GamePanel", "DistanceBar"}));
    EXPECT_TRUE(map->enabled());
}

TEST_F(EndPanelStackTest, TwoEndPanelsUpInOneFrameShowTheLaterInTheList) {
    gameOver.SetActive(true);
    failed.SetActive(true);
    StepFrames(1);
    EXPECT_EQ(Drawn(), (Names{"MissionFailedPanel"}));
    // A panel that stays up does not move ahead of one that came up after it.
    finish.SetActive(true);
    StepFrames(2);
    EXPECT_EQ(Drawn(), (Names{"MissionFinishPanel"}));
}

}  // namespace
}  // namespace game
