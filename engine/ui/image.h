#pragma once
// Image: a coloured rectangle (optionally a named sprite) filling its RectTransform. A
// disabled image is not drawn and catches no pointer.

#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Image : public Component {
public:
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    std::string sprite;  // picture name for the renderer; empty draws a plain rectangle
    // Catches pointers (and so hides widgets below it from them).
    bool raycastTarget = true;
    // A frame drawn behind the image, `outlineWidth` wider on every side (reference pixels,
    // scaled with the canvas), so that the control reads on any ground. 0 draws none.
    Color outlineColor{0.0f, 0.0f, 0.0f, 0.8f};
    float outlineWidth = 0.0f;
    // Drawn only where it lies within its parent's rectangle (a bar's fill that slides out of
    // its frame). Pointers are caught on the whole rectangle as before.
    bool clipToParent = false;

    static void Describe(TypeInfo<Image>& t);
};

}  // namespace engine
