#pragma once
// The gamepad in the game's terms. The left stick walks (on foot) or steers (driving); the
// triggers are the pedals while driving (right gas, left brake and reverse); the face buttons
// work the on-screen buttons as a finger on them would (down while held, a click on release):
// South FIRE, West AIM, North GET IN / GET OUT, East CROUCH while held (STAND when let go),
// Start pause / resume.
// The right stick looks (FreeCameraLook reads it). A button the screen does not show now does
// nothing, as a tap beside it would. While a menu or panel is up (gamepad_menus.h) only Start
// keeps its press and the sticks and pedals are let go: the pad works the menu.

#include <array>
#include <string_view>
#include <vector>

#include "engine/core/ref.h"
#include "engine/input/keys.h"

namespace engine {
class Button;
class Runtime;
}  // namespace engine

namespace game {

class GamepadControls {
public:
    // The on-screen buttons a pad button stands for, the first shown one taking the press;
    // while driving, `drivingButtons` when it names any. A binding with `releaseButtons`
    // clicks its button as the pad button goes down and the first shown release button as
    // it comes up (CROUCH while held, STAND after).
    struct ButtonBinding {
        engine::PadButton pad;
        std::vector<std::string_view> buttons;
        std::vector<std::string_view> drivingButtons = {};
        std::vector<std::string_view> releaseButtons = {};
        bool onMenus = false;  // it still presses while a menu is up
    };
    static const std::vector<ButtonBinding>& Bindings();

    // Once a frame, from the scene's game manager: binds the sticks and pedals for walking
    // or driving, and passes the face buttons' presses to the on-screen buttons. With
    // `menuUp`, the pad is the menu's: nothing is bound and only `onMenus` buttons press.
    void Update(engine::Runtime& runtime, bool driving, bool menuUp = false);

private:
    enum class Mode { Unset, OnFoot, Driving, Menu };
    Mode mode_ = Mode::Unset;
    // The button each held pad button went down on, released on that one.
    std::array<engine::Ref<engine::Button>, engine::kPadButtonCount> held_;
    // Whether each pad button went down in play (a release button answers only those).
    std::array<bool, engine::kPadButtonCount> downInPlay_{};
};

}  // namespace game
