#pragma once
// What the page test of the browser build asks the running game, as JSON: the scene, the
// money kept in saved progress, the screen, where each label and joystick is on the screen
// (so that the test taps and drags where a person would), and the state hash. The page
// reads it through engine::platform::ServePageQueries.

#include <string>

namespace engine {
class Runtime;
}

namespace app {

// {"scene", "frame", "money", "width", "height", "hash", "gamepad",
//  "texts": [{"text", "x", "y", "w", "h"}], "joysticks": [{"x", "y", "w", "h"}]}
// Positions in pixels from the screen's bottom-left corner, as Input takes them; "gamepad" is
// the name of the pad in use (empty when none).
std::string PageQuery(engine::Runtime& runtime, const std::string& gamepad = {});

}  // namespace app
