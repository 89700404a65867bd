#include "game/state/gamepad_menus.h"

#include <algorithm>
#include <array>

#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/ui.h"

namespace game {

bool GamepadMenus::IsPlayControl(std::string_view buttonName) {
    static constexpr std::array<std::string_view, 8> kPlayControls = {
        "FireButton",         "AimButton",   "CrouchButton", "StandButton",
        "EnterVehicleButton", "GetInButton", "PauseButton",  "ExitVehicleButton"};
    return std::find(kPlayControls.begin(), kPlayControls.end(), buttonName) != kPlayControls.end();
}

bool GamepadMenus::Update(engine::Runtime& runtime) {
    backPressed_ = false;
    engine::Input& input = runtime.Get<engine::Input>();
    engine::Ui& ui = runtime.Get<engine::Ui>();
    const engine::InputFrame& frame = input.frame();
    const bool padUsed =
        !frame.padHeld.empty() || !frame.padDown.empty() || !frame.padUp.empty() ||
        std::any_of(frame.padAxes.begin(), frame.padAxes.end(), [](float v) { return v != 0.0f; });
    // A run without the pad never looks at the buttons (and never changes what it does).
    if (!padUsed && !focus_.padInUse()) return false;

    const std::vector<engine::Button*> menu = engine::ButtonFocus::Pressable(
        ui, input.screenWidth(), input.screenHeight(),
        [](const engine::Button& button) { return !IsPlayControl(button.gameObject().name); });
    focus_.Update(ui, input, menu, runtime.time.unscaledDeltaTime);
    if (menu.empty()) return false;
    if (input.GetPadButtonDown(kBack)) {
        // A panel over a menu (the title's GRAPHICS) closes by its own back button, as a
        // player pressing B expects; with none showing, B does what the back key does.
        const auto panelBack = std::find_if(menu.begin(), menu.end(), [](engine::Button* b) {
            return b->gameObject().name.ends_with("BackButton");
        });
        if (panelBack != menu.end())
            ui.Press(**panelBack);
        else
            backPressed_ = true;
    }
    return true;
}

}  // namespace game
