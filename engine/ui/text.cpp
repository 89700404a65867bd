/*
 * Registers the label's fields by name and reports a font size below 1 as an error. The label
 * draws nothing itself: Ui copies its text, colour, scaled size and alignment into a draw item.
 */
#include "engine/ui/text.h"

namespace engine {

void Text::Describe(TypeInfo<Text>& t) {
    t.Name("Text");
    t.Field("text", &Text::text);
    t.Field("color", &Text::color);
    t.Field("fontSize", &Text::fontSize, {1, 1000});
    // Each alignment is listed with its name, so a new TextAnchor value needs an entry here too.
    t.Field("alignment", &Text::alignment,
            {{"UpperLeft", TextAnchor::UpperLeft},
             {"UpperCenter", TextAnchor::UpperCenter},
             {"UpperRight", TextAnchor::UpperRight},
             {"MiddleLeft", TextAnchor::MiddleLeft},
             {"MiddleCenter", TextAnchor::MiddleCenter},
             {"MiddleRight", TextAnchor::MiddleRight},
             {"LowerLeft", TextAnchor::LowerLeft},
             {"LowerCenter", TextAnchor::LowerCenter},
             {"LowerRight", TextAnchor::LowerRight}});
    t.Field("raycastTarget", &Text::raycastTarget);
    t.Check([](const Text& text) -> std::string {
        return text.fontSize > 0 ? std::string() : "fontSize must be at least 1";
    });
}

}  // namespace engine
