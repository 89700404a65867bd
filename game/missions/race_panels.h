#pragma once
// What the races share on screen and in the scene: the result panel they bring up, its
// fade, the colours of its header, and putting a race's waypoints back after a run.

#include <string_view>

#include <fmt/format.h>

#include "engine/core/engine.h"
#include "game/state/hud_style.h"

namespace game {

// True when the race's scene reference is set; otherwise warns once, naming the field, and
// the caller ends its step there.
template <class T>
bool RacePanelSet(const engine::Component& race, const engine::Ref<T>& reference,
                  std::string_view field) {
    if (reference) return true;
    race.log().WarningOnce(
        fmt::format("{}.{}", race.type().name, field),
        fmt::format("{} on '{}': {} is not set", race.type().name, race.gameObject().name, field));
    return false;
}

// Hides the play panels and shows the result panel. False, after warning, when one of them
// is missing: the step ends at that panel.
bool ShowResultPanel(const engine::Component& race,
                     const engine::Ref<engine::GameObject>& gamePanel,
                     const engine::Ref<engine::GameObject>& missionPanel,
                     const engine::Ref<engine::GameObject>& playerControlsPanel,
                     const engine::Ref<engine::GameObject>& vehicleControlsPanel,
                     const engine::Ref<engine::GameObject>& missionFinishPanel);

// One step of the result panel's fade (FadeInStep), warning once when it has no CanvasGroup.
void FadeInResultPanel(const engine::Component& race, engine::GameObject& missionFinishPanel);

// Hides the race's mission object and activates each of its direct children, which brings
// back the waypoints and the finish that the driven vehicle switched off.
void ResetRaceObject(engine::GameObject& missionObject);

}  // namespace game
