/*
 * Turns one finger's movement into two virtual input axes. Ui calls Begin, then Drag for each
 * position, then End. Begin records where the stick rests, Drag measures from that fixed point,
 * and End puts the widget back. Drag and End both pass their result through Feed, which writes it
 * to Input.
 */
#include "engine/ui/joystick.h"

#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/ui/rect_transform.h"

namespace engine {

void Joystick::Begin(int pointerId) {
    // The first finger keeps the stick; a second Begin would record the dragged position as the
    // resting place.
    if (held()) return;
    fingerId_ = pointerId;
    if (RectTransform* rect = GetComponent<RectTransform>()) {
        restPosition_ = rect->anchoredPosition;
        restScreen_ = rect->position();
    } else {
        restScreen_ = transform().position();
    }
}

void Joystick::Drag(const Vector2& screenPosition) {
    if (!held()) return;
    RectTransform* rect = GetComponent<RectTransform>();
    const float scale = rect ? rect->scaleFactor() : 1.0f;
    const float range = movementRange > 0.0f ? movementRange : 1.0f;
    // Measured from the recorded rest, since the widget itself moves. At scale 2 a finger 100 px
    // to the right gives an offset of 50, which is 0.5 on the axis for a range of 100.
    Vector2 offset = (screenPosition - Vector2(restScreen_)) / (scale > 0.0f ? scale : 1.0f);
    if (axesToUse == JoystickAxes::OnlyVertical) offset.x = 0.0f;
    if (axesToUse == JoystickAxes::OnlyHorizontal) offset.y = 0.0f;
    // Each axis is clamped on its own, so the reach is a square and a diagonal push can give 1 on
    // both.
    offset.x = Clamp(offset.x, -range, range);
    offset.y = Clamp(offset.y, -range, range);
    if (rect) {
        rect->anchoredPosition.x = restPosition_.x + offset.x;
        rect->anchoredPosition.y = restPosition_.y + offset.y;
    }
    Feed(offset / range);
}

void Joystick::End() {
    if (!held()) return;
    fingerId_ = kNoFinger;
    if (RectTransform* rect = GetComponent<RectTransform>()) rect->anchoredPosition = restPosition_;
    Feed(Vector2(0.0f));
}

void Joystick::Feed(const Vector2& value) {
    value_ = value;
    Input& input = runtime().Get<Input>();
    // An axis this stick does not use is left unwritten, so it is not overwritten with 0.
    if (axesToUse != JoystickAxes::OnlyVertical) input.SetVirtualAxis(horizontalAxisName, value.x);
    if (axesToUse != JoystickAxes::OnlyHorizontal) input.SetVirtualAxis(verticalAxisName, value.y);
}

// A stick hidden with its panel must not keep the player walking.
void Joystick::OnDisable() {
    End();
}

void Joystick::Describe(TypeInfo<Joystick>& t) {
    t.Name("Joystick");
    t.Field("movementRange", &Joystick::movementRange, {0, 10000});
    t.Field("axesToUse", &Joystick::axesToUse,
            {{"Both", JoystickAxes::Both},
             {"OnlyHorizontal", JoystickAxes::OnlyHorizontal},
             {"OnlyVertical", JoystickAxes::OnlyVertical}});
    t.Field("horizontalAxisName", &Joystick::horizontalAxisName);
    t.Field("verticalAxisName", &Joystick::verticalAxisName);
    t.Check([](const Joystick& j) -> std::string {
        return j.movementRange > 0.0f ? std::string() : "movementRange must be above 0";
    });
}

}  // namespace engine
