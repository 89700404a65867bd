#pragma once
// Slider: a value between minValue and maxValue shown by a fill rectangle whose right edge
// (its anchorMax.x) sits at the value's fraction of the slider's width.

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace engine {

class RectTransform;

class Slider : public Component {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    Ref<RectTransform> fillRect;  // optional

    // The value within [minValue, maxValue] (rounded when wholeNumbers).
    float value() const;
    void SetValue(float value);
    // 0 at minValue, 1 at maxValue; 0 when the range is empty.
    float normalizedValue() const;

    void Awake();

    static void Describe(TypeInfo<Slider>& t);

private:
    void UpdateFill() const;
    float value_ = 0.0f;
};

}  // namespace engine
