/*
 * Runs the menu from two stored integers, the graphics level and the money. On start, missing keys
 * are first filled with defaults and then read back, so a first run and a later one follow the
 * same path. After that, a graphics button sets the engine's quality, the stored level and the
 * state of all three buttons together. The remaining working buttons load a scene or play a state
 * of the panel's animator.
 */
#include "game/frontend/title.h"

#include <string>

#include "engine/animation/animator.h"
#include "engine/core/quality.h"
#include "engine/storage/settings.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/state/saved_progress.h"

namespace game {

void Title::Describe(engine::TypeInfo<Title>& t) {
    t.Name("Title");
    t.Field("graphicsPanelAnim", &Title::graphicsPanelAnim);
    t.Field("missionsPanelAnim", &Title::missionsPanelAnim);
    t.Field("graphicLow", &Title::graphicLow);
    t.Field("graphicMed", &Title::graphicMed);
    t.Field("graphicHigh", &Title::graphicHigh);
    t.Field("moneyText", &Title::moneyText);
    t.Operation("Play", &Title::Play);
    t.Operation("Level1", &Title::Level1);
    t.Operation("Level2", &Title::Level2);
    t.Operation("GraphicsIn", &Title::GraphicsIn);
    t.Operation("GraphicsOut", &Title::GraphicsOut);
    t.Operation("MissionsIn", &Title::MissionsIn);
    t.Operation("MissionsOut", &Title::MissionsOut);
    t.Operation("GraphicsLow", &Title::GraphicsLow);
    t.Operation("GraphicsMed", &Title::GraphicsMed);
    t.Operation("GraphicsHigh", &Title::GraphicsHigh);
}

// The result can also be null for a known level whose button is not set, so callers test it before
// use.
engine::Button* Title::ButtonOf(int level) const {
    switch (level) {
        case kLow:
            return graphicLow.get();
        case kMedium:
            return graphicMed.get();
        case kHigh:
            return graphicHigh.get();
        default:
            return nullptr;
    }
}

void Title::Start() {
    // The title is reached from a paused game, a game-over panel or a result panel, each of
    // which stopped or slowed game time; the menu's panel slides in game time.
    time().timeScale = 1.0f;
    auto& settings = runtime().Get<engine::Settings>();
    if (!settings.HasKey(keys::kGraphicLevel))
        settings.SetInt(keys::kGraphicLevel, kDefaultGraphicLevel);
    // A stored value that is no level (2, or anything else) leaves the quality and the
    // buttons as they are.
    const int level = settings.GetInt(keys::kGraphicLevel);
    // Only the button in force is changed here; the other two keep the state the scene gave them.
    // With 3 stored, graphicHigh stops being interactable and the quality level becomes 3.
    if (level == kLow || level == kMedium || level == kHigh) {
        if (engine::Button* inForce = ButtonOf(level)) inForce->interactable = false;
        runtime().Get<engine::Quality>().SetLevel(level);
    }
    // The test is on the key, not the amount, so a stored total of 0 stays 0 instead of being
    // raised to the starting money.
    if (!settings.HasKey(keys::kMoney)) settings.SetInt(keys::kMoney, kStartingMoney);
    if (moneyText) {
        moneyText->text = MoneyDisplay(settings.GetInt(keys::kMoney));
    } else {
        log().WarningOnce(
            "Title.moneyText." + gameObject().name,
            "Title on '" + gameObject().name + "': moneyText is not set; the money is not shown");
    }
}

void Title::SelectGraphicsLevel(int level) {
    runtime().Get<engine::Quality>().SetLevel(level);
    runtime().Get<engine::Settings>().SetInt(keys::kGraphicLevel, level);
    // Setting all three frees the previous choice without having to remember it: for level 1 the
    // low and high buttons become interactable and the medium one does not.
    for (int each : {kLow, kMedium, kHigh}) {
        if (engine::Button* button = ButtonOf(each)) button->interactable = each != level;
    }
}

void Title::Play() {
    runtime().scenes.LoadScene(kPlaySceneBuildIndex);
    Advert();
}

void Title::Level1() {
    runtime().scenes.LoadScene("Mission1New");
    Advert();
}

void Title::Level2() {
    runtime().scenes.LoadScene("Mission2New");
    Advert();
}

// The state name has to match one in the panel's animator graph.
void Title::PlayPanelState(const char* state) {
    if (!graphicsPanelAnim) {
        log().WarningOnce("Title.graphicsPanelAnim." + gameObject().name,
                          "Title on '" + gameObject().name +
                              "': graphicsPanelAnim is not set; the panel stays put");
        return;
    }
    graphicsPanelAnim->Play(state);
}

void Title::GraphicsIn() {
    PlayPanelState("GraphicsIn");
}
void Title::GraphicsOut() {
    PlayPanelState("GraphicsOut");
}

void Title::Advert() {
    log().Info("Advert");
}

}  // namespace game
