/*
 * Keeps a value within its limits and stretches the fill rectangle to match whenever SetValue
 * runs.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"
#include "engine/ui/rect_transform.h"

namespace engine {

float Slider::value() const {
    // The limits may be given in reverse, such as 10 to 0, so they are put in order for the clamp.
    float v = Clamp(value_, std::min(minValue, maxValue), std::max(minValue, maxValue));
    if (wholeNumbers) v = std::nearbyint(v);  // halves to the even neighbour
    return v;
}

void Slider::SetValue(float value) {
    value_ = value;
    // value() reads value_, so the raw number is stored first and then replaced: 3.7 with
    // wholeNumbers over 0 to 10 becomes 4.
    value_ = this->value();
    UpdateFill();
}

float Slider::normalizedValue() const {
    if (minValue == maxValue) return 0.0f;
    return InverseLerp(minValue, maxValue, value());
}

void Slider::Awake() {
    SetValue(value_);
}

void Slider::UpdateFill() const {
    if (RectTransform* fill = fillRect.get()) {
        fill->anchorMin.x = 0.0f;
        fill->anchorMax.x = normalizedValue();
    }
}

void Slider::Describe(TypeInfo<Slider>& t) {
    t.Name("Slider");
    t.Field("minValue", &Slider::minValue, {-1e9, 1e9});
    t.Field("maxValue", &Slider::maxValue, {-1e9, 1e9});
    t.Field("wholeNumbers", &Slider::wholeNumbers);
    t.Field("value", &Slider::value_, {-1e9, 1e9});
    t.Field("fillRect", &Slider::fillRect);
}

}  // namespace engine
