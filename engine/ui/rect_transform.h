#pragma once
// RectTransform: a widget's rectangle, relative to its parent's (or, at the top, to the
// whole screen). Anchors are fractions of the parent rectangle; `anchoredPosition` is the
// pivot's offset from the anchor point and `sizeDelta` the size beyond the anchors' span,
// both in reference pixels (scaled by the canvas). The vectors use x and y; z is ignored.
//
// Screen rectangles and positions are in screen pixels from the bottom-left corner.

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class Canvas;

struct Rect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;  // [Units: px] x, y: bottom-left
    Vector2 min() const { return {x, y}; }
    Vector2 max() const { return {x + width, y + height}; }
    Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Edges count as inside.
    bool Contains(const Vector2& point) const {
        return point.x >= x && point.x <= x + width && point.y >= y && point.y <= y + height;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class RectTransform : public Component {
public:
    Vector3 anchorMin{0.5f, 0.5f, 0.0f};      // [Limit: 0..1]
    Vector3 anchorMax{0.5f, 0.5f, 0.0f};      // [Limit: 0..1]
    Vector3 pivot{0.5f, 0.5f, 0.0f};          // fraction of the own rectangle
    Vector3 anchoredPosition{0.0f};           // [Units: reference px]
    Vector3 sizeDelta{100.0f, 100.0f, 0.0f};  // [Units: reference px]

    // The rectangle on the screen, from the parents' layout and the canvas scale.
    Rect screenRect() const;
    // The pivot's position on the screen (z 0), and moving the widget so that its pivot is
    // at a screen position.
    Vector3 position() const;
    void SetPosition(const Vector3& screenPosition);
    Vector2 size() const;  // [Units: px] on the screen

    Canvas* canvas() const;  // the nearest canvas above (or on) this object
    float scaleFactor() const;

    static void Describe(TypeInfo<RectTransform>& t);

private:
    // The parent rectangle on the screen: the parent RectTransform's, else the screen.
    Rect ParentRect() const;
};

}  // namespace engine
