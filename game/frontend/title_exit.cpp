#include "game/frontend/title_exit.h"

#include "engine/core/application.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"

namespace game {

void TitleExit::Describe(engine::TypeInfo<TitleExit>& t) {
    t.Name("TitleExit");
    t.Operation("Leave", &TitleExit::Leave);
}

void TitleExit::Update() {
    // A fresh press only: the press that brought the player back here from a play scene is
    // still held when the title starts.
    padMenus_.Update(runtime());
    if (runtime().Get<engine::Input>().GetKeyDown(engine::Key::Escape) || padMenus_.backPressed())
        Leave();
}

void TitleExit::Leave() {
    if (runtime().Get<engine::Application>().quitRequested()) return;
    log().Info("Quit");
    runtime().Get<engine::Application>().Quit();
}

}  // namespace game
