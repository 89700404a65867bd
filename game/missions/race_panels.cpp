/*
 * Holds the panel and scene steps that the races share. The functions keep no state of their own:
 * the race passes in its references, and itself for the log, the clock and the names used in
 * warnings. ShowResultPanel swaps the panels once, while FadeInResultPanel advances the fade by
 * one frame's time per call.
 */
#include "game/missions/race_panels.h"

#include "engine/ui/canvas_group.h"
#include "game/state/hud_style.h"

namespace game {

bool ShowResultPanel(const engine::Component& race,
                     const engine::Ref<engine::GameObject>& gamePanel,
                     const engine::Ref<engine::GameObject>& missionPanel,
                     const engine::Ref<engine::GameObject>& playerControlsPanel,
                     const engine::Ref<engine::GameObject>& vehicleControlsPanel,
                     const engine::Ref<engine::GameObject>& missionFinishPanel) {
    // Each check comes right before its panel is switched, so a missing panel leaves the earlier
    // ones already hidden and the result panel not yet shown.
    if (!RacePanelSet(race, gamePanel, "gamePanel")) return false;
    gamePanel->SetActive(false);
    if (!RacePanelSet(race, missionPanel, "missionPanel")) return false;
    missionPanel->SetActive(false);
    if (!RacePanelSet(race, playerControlsPanel, "playerControlsPanel")) return false;
    playerControlsPanel->SetActive(false);
    if (!RacePanelSet(race, vehicleControlsPanel, "vehicleControlsPanel")) return false;
    vehicleControlsPanel->SetActive(false);
    if (!RacePanelSet(race, missionFinishPanel, "missionFinishPanel")) return false;
    missionFinishPanel->SetActive(true);
    return true;
}

void FadeInResultPanel(const engine::Component& race, engine::GameObject& missionFinishPanel) {
    auto* group = missionFinishPanel.GetComponent<engine::CanvasGroup>();
    if (!group) {
        race.log().WarningOnce(fmt::format("{}.missionFinishPanel.CanvasGroup", race.type().name),
                               fmt::format("{}: the result panel '{}' has no CanvasGroup to fade",
                                           race.type().name, missionFinishPanel.name));
        return;
    }
    FadeInStep(*group, race.runtime().time.deltaTime);
}

void ResetRaceObject(engine::GameObject& missionObject) {
    missionObject.SetActive(false);
    // The children's own flags are set after the parent is hidden, so they are ready for the next
    // time the mission object is activated. Deeper descendants keep the flags they have.
    for (engine::Transform* child : missionObject.transform().children()) {
        child->gameObject().SetActive(true);
    }
}

}  // namespace game
