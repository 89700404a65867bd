#include "game/state/gamepad_controls.h"

#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/ui.h"

namespace game {

using engine::PadAxis;
using engine::PadButton;

const std::vector<GamepadControls::ButtonBinding>& GamepadControls::Bindings() {
    static const std::vector<ButtonBinding> bindings = {
        {PadButton::South, {"FireButton"}},
        {PadButton::West, {"AimButton"}},
        // GET IN stays up while driving (the car stays selected): at the wheel it is GET OUT.
        {PadButton::North, {"EnterVehicleButton", "GetInButton"}, {"ExitVehicleButton"}},
        // CROUCH and STAND are both on the screen: hold B to crouch, let go to stand.
        {PadButton::East, {"CrouchButton"}, {}, {"StandButton"}},
        {PadButton::Start, {"ResumeButton", "PauseButton"}, {}, {}, true},  // RESUME while paused
    };
    return bindings;
}

void GamepadControls::Update(engine::Runtime& runtime, bool driving, bool menuUp) {
    engine::Input& input = runtime.Get<engine::Input>();
    const Mode mode = menuUp ? Mode::Menu : driving ? Mode::Driving : Mode::OnFoot;
    if (mode != mode_) {
        mode_ = mode;
        // On foot the stick's forward walks; at the wheel the triggers drive, so steering
        // with the stick never touches the gas. On a menu the stick moves the focus alone.
        if (mode == Mode::Menu) {
            input.SetPadAxes("Vertical", {});
        } else if (driving) {
            input.SetPadAxes("Vertical",
                             {{PadAxis::RightTrigger, 1.0f}, {PadAxis::LeftTrigger, -1.0f}});
        } else {
            input.SetPadAxes("Vertical", {{PadAxis::LeftY, 1.0f}});
        }
        input.SetPadAxes("Horizontal", mode == Mode::Menu ? std::vector<engine::PadAxisBinding>{}
                                                          : std::vector<engine::PadAxisBinding>{
                                                                {PadAxis::LeftX, 1.0f}});
    }

    engine::Ui& ui = runtime.Get<engine::Ui>();
    for (const ButtonBinding& binding : Bindings()) {
        engine::Ref<engine::Button>& held = held_[static_cast<size_t>(binding.pad)];
        bool& downInPlay = downInPlay_[static_cast<size_t>(binding.pad)];
        if (input.GetPadButtonDown(binding.pad)) downInPlay = !menuUp || binding.onMenus;
        if (input.GetPadButtonDown(binding.pad) && downInPlay) {
            held = {};
            const bool own = driving && !binding.drivingButtons.empty();
            for (std::string_view name : own ? binding.drivingButtons : binding.buttons) {
                engine::GameObject* object = runtime.Find(name);
                auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
                if (!button) continue;
                // A press with its own release button clicks at once; the others are held.
                if (!binding.releaseButtons.empty()) {
                    if (ui.Press(*button)) break;
                } else if (ui.PointerDown(*button)) {
                    held = engine::Ref<engine::Button>(*button);
                    break;
                }
            }
        }
        if (!input.GetPadButtonUp(binding.pad)) continue;
        if (held) {
            engine::Button& button = *held;
            held = {};
            // As a finger lifting on the button: the hold ends, then the click.
            const engine::Ref<engine::Button> alive(button);
            if (ui.PointerUp(button) && alive && engine::Ui::IsInteractable(button))
                button.Run(engine::Button::Event::Click);
        }
        if (!downInPlay) continue;
        downInPlay = false;
        for (std::string_view name : binding.releaseButtons) {
            engine::GameObject* object = runtime.Find(name);
            auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
            if (button && ui.Press(*button)) break;
        }
    }
}

}  // namespace game
