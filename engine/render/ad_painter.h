#pragma once
// The adverts the SDK shows, drawn over the game and its UI: the banner strip once it has
// loaded, and a covering ad over the whole screen with its close button.

#include <functional>

#include "engine/render/ui_canvas.h"

namespace engine {

class Runtime;

// A painter for RenderFrameOptions::paintUi; it draws nothing while the run has no Ads.
std::function<void(UiCanvas&)> AdPainter(Runtime& runtime);

}  // namespace engine
