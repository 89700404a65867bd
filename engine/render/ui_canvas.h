#pragma once
// What the UI is drawn with: filled rectangles, circles and text at screen rectangles, in
// pixels from the bottom-left corner (the UI's own coordinates). The window draws it with
// Dear ImGui; the type keeps ImGui out of the code that walks the widgets.

#include <string_view>

#include "engine/core/math.h"
#include "engine/ui/text_anchor.h"

namespace engine {

struct ScreenRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;  // [Units: px] from bottom-left
};

class UiCanvas {
public:
    virtual ~UiCanvas() = default;
    virtual float screenWidth() const = 0;
    virtual float screenHeight() const = 0;
    virtual void FillRect(const ScreenRect& rect, const Color& color, float rounding = 0.0f) = 0;
    virtual void StrokeRect(const ScreenRect& rect, const Color& color, float thickness = 1.0f) = 0;
    virtual void FillCircle(const Vector2& center, float radius, const Color& color) = 0;
    // Corners in any order. A canvas that cannot draw triangles leaves them out.
    virtual void FillTriangle(const Vector2&, const Vector2&, const Vector2&, const Color&) {}
    // Text wrapped within the rectangle's width, at `fontSize` pixels.
    virtual void Text(const ScreenRect& rect, std::string_view text, const Color& color,
                      float fontSize, TextAnchor align) = 0;
};

}  // namespace engine
