#pragma once
// TitleExit: the title's way out of the game: the back key (escape) or its QUIT button ends
// the run. In the play scenes the same key goes back to the title, so a player leaves the
// game from anywhere with two presses. The gamepad works the title's buttons from here
// (gamepad_menus.h), its B being the back key.

#include "engine/core/engine.h"
#include "game/state/gamepad_menus.h"

namespace game {

class TitleExit : public engine::Behaviour {
public:
    void Update();
    // The QUIT button.
    void Leave();

    static void Describe(engine::TypeInfo<TitleExit>& t);

private:
    GamepadMenus padMenus_;
};

}  // namespace game
