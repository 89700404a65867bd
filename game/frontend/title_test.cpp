/*
 * Tests the title menu by driving it in a test runtime and reading back the settings, quality,
 * buttons, log and animator. The menu is built inactive, so a test can first store values or
 * change the time scale and then call StartTitle, which activates it and steps one frame. Scene
 * loads go to a stub that records the name and builds an empty scene. Loads and panel states are
 * checked only after a further frame has run.
 */
#include "game/frontend/title.h"

#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/core/quality.h"
#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/state/saved_progress.h"

namespace game {
namespace {

using engine::Button;
using engine::GameObject;

// The names GraphicsIn and GraphicsOut must match the strings Title passes to Play, since the
// panel test identifies the current state by them.
constexpr const char* kPanelGraph = R"({
  "layers": [{"name": "Base Layer", "states": [{"name": "Idle"}, {"name": "GraphicsIn"}, {"name": "GraphicsOut"}]}]
})";

// The title scene's menu, built in code; the title starts on the first frame.
class TitleTest : public engine::testing::RuntimeFixture {
protected:
    engine::Settings& settings = runtime.Get<engine::Settings>();
    engine::Quality& quality = runtime.Get<engine::Quality>();
    // This has to be declared before title, whose initializer uses it, because members are
    // initialised in declaration order.
    GameObject& menu = Inactive("Menu");
    Title& title = menu.AddComponent<Title>();
    Button& low = Widget<Button>("GraphicLow");
    Button& medium = Widget<Button>("GraphicMed");
    Button& high = Widget<Button>("GraphicHigh");
    engine::Text& money = Widget<engine::Text>("MoneyText");
    engine::Animator& panel = Widget<engine::Animator>("GraphicsPanel");
    std::vector<std::string> loads;

    void SetUp() override {
        title.graphicLow = low;
        title.graphicMed = medium;
        title.graphicHigh = high;
        title.moneyText = money;
        auto parsed = engine::AnimatorController::Parse(kPanelGraph, "panel.json", "panel");
        ASSERT_TRUE(parsed.error.empty()) << parsed.error;
        panel.SetController(parsed.controller);
        title.graphicsPanelAnim = panel;
        // Title::Play loads build index 1, which in this zero-based list is City, so the order of
        // the names matters.
        runtime.scenes.SetBuildList({"Title", "City", "Mission1New", "Mission2New"});
        runtime.scenes.SetSource([this](engine::Runtime&, const std::string& name, std::string&) {
            loads.push_back(name);
            return std::optional<engine::SceneBuilder>([](engine::Runtime&) {});
        });
    }

    GameObject& Inactive(std::string name) {
        GameObject& object = Object(std::move(name));
        object.SetActive(false);
        return object;
    }
    template <class W>
    W& Widget(std::string name) {
        return Object(std::move(name)).AddComponent<W>();
    }
    void StartTitle() {
        menu.SetActive(true);
        StepFrames(1);
    }
    std::vector<bool> Interactable() const {
        return {low.interactable, medium.interactable, high.interactable};
    }
};

TEST_F(TitleTest, AFreshStoreGetsTheLowLevelAndAHundredMoney) {
    StartTitle();
    // The fallback of -1 is neither default, so these two checks pass only if Start really wrote
    // both keys.
    EXPECT_EQ(settings.GetInt(keys::kGraphicLevel, -1), 0);
    EXPECT_EQ(settings.GetInt(keys::kMoney, -1), 100);
    EXPECT_EQ(quality.level(), 0);
    EXPECT_EQ(Interactable(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(money.text, "100");
}

TEST_F(TitleTest, TheTitleRunsAtFullSpeedAfterAQuitFromAStoppedGame) {
    runtime.time.timeScale = 0.0f;  // quit from the pause or game-over panel
    StartTitle();
    EXPECT_EQ(runtime.time.timeScale, 1.0f);
}

TEST_F(TitleTest, StoredValuesAreAppliedAndKept) {
    settings.SetInt(keys::kGraphicLevel, 3);
    settings.SetInt(keys::kMoney, 2530);
    StartTitle();
    EXPECT_EQ(quality.level(), 3);
    EXPECT_EQ(Interactable(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(money.text, "2530");
    EXPECT_EQ(settings.GetInt(keys::kMoney), 2530);
    settings.SetInt(keys::kMoney, 10);
    StepFrames(1);
    EXPECT_EQ(money.text, "2530") << "the money is read once, when the title starts";
}

TEST_F(TitleTest, AStoredLevelThatIsNoLevelChangesNothing) {
    settings.SetInt(keys::kGraphicLevel, 2);
    low.interactable = false;  // as the scene has them
    // The version is compared as well as the level, because selecting the level already in force
    // would leave the level number unchanged.
    const int levelBefore = quality.level();
    const int versionBefore = quality.version();
    StartTitle();
    EXPECT_EQ(quality.level(), levelBefore);
    EXPECT_EQ(quality.version(), versionBefore) << "no level is selected";
    EXPECT_EQ(Interactable(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(settings.GetInt(keys::kGraphicLevel), 2);
}

TEST_F(TitleTest, ChoosingALevelAppliesStoresAndGreysItsButton) {
    StartTitle();
    struct Case {
        const char* button;  // the operation the button calls by name
        int level;
        std::vector<bool> interactable;
    };
    // The cases run in sequence on one title, so each starts from what the last one left: after
    // High gives {true, true, false}, Med must free the high button and switch the medium one off.
    const Case cases[] = {{"GraphicsHigh", 3, {true, true, false}},
                          {"GraphicsMed", 1, {true, false, true}},
                          {"GraphicsMed", 1, {true, false, true}},  // the level in force again
                          {"GraphicsLow", 0, {false, true, true}}};
    for (const Case& c : cases) {
        // Finding the operation by its name, as a button does, also checks that Describe registers
        // it.
        const engine::OperationInfo* operation = engine::TypeOf<Title>().FindOperation(c.button);
        ASSERT_NE(operation, nullptr) << c.button;
        operation->call(title, "");
        EXPECT_EQ(quality.level(), c.level);
        EXPECT_EQ(settings.GetInt(keys::kGraphicLevel), c.level);
        EXPECT_EQ(Interactable(), c.interactable) << c.button;
    }
}

TEST_F(TitleTest, PlayAndTheLevelButtonsLoadTheirScenes) {
    // The menu stays through the loads, so that each button can be pressed in turn.
    for (GameObject* object : {&menu, &low.gameObject(), &medium.gameObject(), &high.gameObject(),
                               &money.gameObject(), &panel.gameObject()}) {
        runtime.DontDestroyOnLoad(*object);
    }
    StartTitle();
    struct Case {
        void (*press)(Title&);
        const char* scene;
    };
    for (const Case c : {Case{[](Title& t) { t.Play(); }, "City"},
                         Case{[](Title& t) { t.Level1(); }, "Mission1New"},
                         Case{[](Title& t) { t.Level2(); }, "Mission2New"}}) {
        // Clearing the log before each press makes the expected count 1 in every case, not a
        // running total of 1, 2, 3.
        runtime.log.Clear();
        c.press(title);
        EXPECT_EQ(LogCount("Advert"), 1u) << c.scene;
        StepFrames(1);
        ASSERT_FALSE(loads.empty());
        EXPECT_EQ(loads.back(), c.scene);
    }
    // Three presses give three loads in total, which rules out an extra load that the check on the
    // last name alone could miss.
    EXPECT_EQ(loads.size(), 3u);
}

// Sliding out straight after sliding in shows that the second state replaces the first, with one
// frame stepped after each call before the state is read.
TEST_F(TitleTest, TheGraphicsPanelSlidesInAndOut) {
    StartTitle();
    title.GraphicsIn();
    StepFrames(1);
    EXPECT_TRUE(panel.GetCurrentStateInfo(0).IsName("GraphicsIn"));
    title.GraphicsOut();
    StepFrames(1);
    EXPECT_TRUE(panel.GetCurrentStateInfo(0).IsName("GraphicsOut"));
}

}  // namespace
}  // namespace game
