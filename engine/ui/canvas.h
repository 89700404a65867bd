#pragma once
// Canvas: the root of a user interface drawn over the screen. Widgets below it are laid out
// in reference pixels and scaled to the screen: the scale blends the width ratio and the
// height ratio logarithmically by `matchWidthOrHeight` (0 width, 1 height), so a layout
// made for one phone keeps its proportions on another. A screen held the other way round
// from the reference (portrait for a landscape layout) is laid out by its width alone (by its
// height, for a portrait layout on a landscape screen), so that nothing overlaps. Canvases
// draw in `sortingOrder` (higher on top), then in the order they were created.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Canvas : public Component {
public:
    Vector3 referenceResolution{1280.0f, 720.0f, 0.0f};  // [Units: px] x, y; z unused
    float matchWidthOrHeight = 0.5f;                     // [Limit: 0..1]
    int sortingOrder = 0;

    // Reference pixels to screen pixels for a screen of this size.
    float ScaleFactor(int screenWidth, int screenHeight) const;
    // For the current screen (the Input service's size).
    float scaleFactor() const;

    static void Describe(TypeInfo<Canvas>& t);
};

}  // namespace engine
