#pragma once
// The gamepad on the game's menus and panels. A menu is up whenever a button that is none of
// the play controls (FIRE, AIM, CROUCH, STAND, GET IN, GET OUT, PAUSE) can be pressed: the
// whole title, and in play the pause panel, a mission offer and the result and game-over
// panels. Then the d-pad or the left stick moves a focus between those buttons, A presses
// the focused one and B presses a shown panel's back button (one named "...BackButton"), else
// is the back key; the play mapping (gamepad_controls.h) stands aside
// except for Start. While playing, with only play controls on the screen, nothing changes.

#include <string_view>

#include "engine/ui/button_focus.h"

namespace engine {
class Button;
class Runtime;
}  // namespace engine

namespace game {

class GamepadMenus {
public:
    static constexpr engine::PadButton kBack = engine::PadButton::East;

    // Whether the button is one of the play controls the pad's own buttons stand for.
    static bool IsPlayControl(std::string_view buttonName);

    // Once a frame, from the scene's title or game manager: whether a menu is up and the pad
    // works it. Free until the pad is used (a touch or mouse run never looks).
    bool Update(engine::Runtime& runtime);
    // B went down on a menu with no back button showing: do what the back key does.
    bool backPressed() const { return backPressed_; }

private:
    engine::ButtonFocus focus_;
    bool backPressed_ = false;
};

}  // namespace game
