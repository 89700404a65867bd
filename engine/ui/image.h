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

    static void Describe(TypeInfo<Image>& t);
};

}  // namespace engine
