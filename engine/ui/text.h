#pragma once
// Text: a label drawn in its RectTransform's rectangle.

#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/text_anchor.h"

namespace engine {

class Text : public Component {
public:
    std::string text;
    Color color{0.196f, 0.196f, 0.196f, 1.0f};
    int fontSize = 14;  // [Units: reference px]
    TextAnchor alignment = TextAnchor::UpperLeft;
    // Labels let pointers through to what lies below unless this is set.
    bool raycastTarget = false;

    static void Describe(TypeInfo<Text>& t);
};

}  // namespace engine
