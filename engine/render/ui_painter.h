#pragma once
// The UI's widgets, drawn: the Ui service's draw list (rectangles and texts at their screen
// rectangles, colours with the canvas groups' alpha) painted onto a UiCanvas.

#include <functional>

#include "engine/render/ui_canvas.h"

namespace engine {

class Runtime;

// A painter for RenderFrameOptions::paintUi that draws the runtime's UI as it is when called.
std::function<void(UiCanvas&)> UiPainter(Runtime& runtime);

}  // namespace engine
