#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/core/runtime.h"
#include "engine/input/input.h"

namespace engine {

float Canvas::ScaleFactor(int screenWidth, int screenHeight) const {
    if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f || screenWidth <= 0 ||
        screenHeight <= 0) {
        return 1.0f;
    }
    // A phone held the other way round from the layout (portrait, for a landscape layout):
    // the width alone, so that controls laid out across the reference fit across the screen
    // (at their blended size they would overlap) and the thumbs still reach both sides.
    const bool screenPortrait = screenHeight > screenWidth;
    const bool layoutPortrait = referenceResolution.y > referenceResolution.x;
    if (screenPortrait != layoutPortrait) {
        return layoutPortrait ? static_cast<float>(screenHeight) / referenceResolution.y
                              : static_cast<float>(screenWidth) / referenceResolution.x;
    }
    const float widthRatio = std::log2(static_cast<float>(screenWidth) / referenceResolution.x);
    const float heightRatio = std::log2(static_cast<float>(screenHeight) / referenceResolution.y);
    return std::exp2(Lerp(widthRatio, heightRatio, Clamp01(matchWidthOrHeight)));
}

float Canvas::scaleFactor() const {
    const Input& input = runtime().Get<Input>();
    return ScaleFactor(input.screenWidth(), input.screenHeight());
}

void Canvas::Describe(TypeInfo<Canvas>& t) {
    t.Name("Canvas");
    t.Field("referenceResolution", &Canvas::referenceResolution, {0, 16384});
    t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight, {0, 1});
    t.Field("sortingOrder", &Canvas::sortingOrder, {-32768, 32767});
    t.Check([](const Canvas& c) -> std::string {
        if (c.referenceResolution.x <= 0.0f || c.referenceResolution.y <= 0.0f) {
            return "referenceResolution must be positive in x and y";
        }
        return {};
    });
}

}  // namespace engine
