#pragma once
// What the HUD's panels share: the green and red of a good and a bad result (and of the
// distance band), and the fade-in of a panel that ends a run (a mission's or race's result, the
// game over).

#include "engine/core/math.h"
#include "engine/ui/canvas_group.h"

namespace game {

inline constexpr engine::Color kResultGreen{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr engine::Color kResultRed{1.0f, 0.0f, 0.0f, 1.0f};

inline constexpr float kPanelFadeInRate = 0.2f;  // [Units: alpha/s] 5 s from clear to opaque

// One frame of the fade: the panel's group alpha rises by kPanelFadeInRate times the frame's
// game time (so it holds while the game is paused).
inline void FadeInStep(engine::CanvasGroup& group, float deltaTime) {
    group.SetAlpha(group.alpha() + kPanelFadeInRate * deltaTime);
}

}  // namespace game
