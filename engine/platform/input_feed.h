#pragma once
// The platform's events into the window's input source: keys, the mouse, fingers, focus and
// the gamepad. Which press looks and which works the on-screen controls is the game's to
// decide (it reads the mouse and the fingers from Input); here every device is passed on
// as it is.

#include <vector>

#include "engine/platform/window.h"

namespace engine {

class WindowInput;

// Feeds `events` to `input` (nothing when it is null: a replay), with the drawable size.
void FeedInput(WindowInput* input, const std::vector<WindowEvent>& events, int width, int height);

}  // namespace engine
