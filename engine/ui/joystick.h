#pragma once
// Joystick: an on-screen stick. A finger that goes down on it drags it up to
// `movementRange` from its resting place; the offset divided by the range feeds the two
// virtual axes (-1..1 each). Releasing the finger, or the joystick going inactive, returns
// it to rest and the axes to 0.

#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

enum class JoystickAxes { Both, OnlyHorizontal, OnlyVertical };

class Joystick : public Component {
public:
    float movementRange = 100.0f;  // [Units: reference px] [Limit: > 0]
    JoystickAxes axesToUse = JoystickAxes::Both;
    std::string horizontalAxisName = "Horizontal";
    std::string verticalAxisName = "Vertical";

    // The current axis values.
    Vector2 value() const { return value_; }
    bool held() const { return fingerId_ != kNoFinger; }

    void OnDisable();

    static void Describe(TypeInfo<Joystick>& t);

private:
    friend class Ui;
    static constexpr int kNoFinger = -1000;
    void Begin(int pointerId);
    void Drag(const Vector2& screenPosition);
    void End();
    void Feed(const Vector2& value);

    int fingerId_ = kNoFinger;
    Vector3 restPosition_{0.0f};  // anchoredPosition at rest
    Vector3 restScreen_{0.0f};
    Vector2 value_{0.0f};
};

}  // namespace engine
