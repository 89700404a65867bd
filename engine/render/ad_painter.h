#pragma once
// The adverts the SDK shows: the banner strip once it has loaded, drawn over the scene but
// under the game's UI (the HUD's top-centre buttons stay readable through it), and a
// covering ad over everything, with its close button.

#include <functional>

#include "engine/render/ui_canvas.h"

namespace engine {

class Runtime;

// Painters for RenderFrameOptions::paintUi; they draw nothing while the run has no Ads.
std::function<void(UiCanvas&)> BannerPainter(Runtime& runtime);
std::function<void(UiCanvas&)> CoveringAdPainter(Runtime& runtime);

}  // namespace engine
