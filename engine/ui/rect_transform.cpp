/*
 * Works out a widget's screen rectangle on demand from its parent's, recursing up to the canvas or
 * the screen. Nothing is cached, so a changed anchor or parent shows in the next call, at the cost
 * of walking the ancestors again. size and position read that rectangle, and SetPosition works
 * back from it to anchoredPosition.
 */
#include "engine/ui/rect_transform.h"

#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"

namespace engine {

Canvas* RectTransform::canvas() const {
    return GetComponentInParent<Canvas>();
}

float RectTransform::scaleFactor() const {
    const Canvas* c = canvas();
    return c ? c->scaleFactor() : 1.0f;
}

Rect RectTransform::ParentRect() const {
    // A canvas spans the screen; so does anything with no widget above it.
    if (!GetComponent<Canvas>()) {
        // Only the direct parent is looked at: below an object without a RectTransform, the whole
        // screen is the parent rectangle.
        if (const Transform* parent = transform().parent()) {
            if (const auto* parentRect = parent->gameObject().GetComponent<RectTransform>()) {
                return parentRect->screenRect();
            }
        }
    }
    const Input& input = runtime().Get<Input>();
    return {0.0f, 0.0f, static_cast<float>(input.screenWidth()),
            static_cast<float>(input.screenHeight())};
}

Rect RectTransform::screenRect() const {
    if (GetComponent<Canvas>()) return ParentRect();
    const Rect parent = ParentRect();
    const float scale = scaleFactor();
    const Vector2 parentSize{parent.width, parent.height};
    // Anchors scale with the parent, sizeDelta and anchoredPosition with the canvas. In a parent
    // 800 px wide starting at x 0, at scale 2, both anchors at 0.5 and a sizeDelta of 100 give a
    // width of 200; with the pivot at 0.5 and no offset, it runs from 300 to 500.
    const Vector2 minPoint = parent.min() + Vector2(anchorMin) * parentSize;
    const Vector2 maxPoint = parent.min() + Vector2(anchorMax) * parentSize;
    const Vector2 size = (maxPoint - minPoint) + Vector2(sizeDelta) * scale;
    const Vector2 pivotPoint =
        minPoint + (maxPoint - minPoint) * Vector2(pivot) + Vector2(anchoredPosition) * scale;
    const Vector2 corner = pivotPoint - size * Vector2(pivot);
    return {corner.x, corner.y, size.x, size.y};
}

Vector2 RectTransform::size() const {
    const Rect r = screenRect();
    return {r.width, r.height};
}

Vector3 RectTransform::position() const {
    const Rect r = screenRect();
    return {r.x + r.width * pivot.x, r.y + r.height * pivot.y, 0.0f};
}

void RectTransform::SetPosition(const Vector3& screenPosition) {
    if (GetComponent<Canvas>()) return;  // a canvas always covers the screen
    const float scale = scaleFactor();
    if (scale <= 0.0f) return;
    const Vector3 current = position();
    // Shifts by the distance still to go, so anchors and pivot stay as they are: 30 px at scale 2
    // adds 15.
    anchoredPosition.x += (screenPosition.x - current.x) / scale;
    anchoredPosition.y += (screenPosition.y - current.y) / scale;
}

void RectTransform::Describe(TypeInfo<RectTransform>& t) {
    t.Name("RectTransform");
    t.Field("anchorMin", &RectTransform::anchorMin, {0, 1});
    t.Field("anchorMax", &RectTransform::anchorMax, {0, 1});
    t.Field("pivot", &RectTransform::pivot, {-10, 10});
    t.Field("anchoredPosition", &RectTransform::anchoredPosition, {-1e5, 1e5});
    t.Field("sizeDelta", &RectTransform::sizeDelta, {-1e5, 1e5});
}

}  // namespace engine
