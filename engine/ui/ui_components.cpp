/*
 * Returns a new vector on each call, holding the addresses of the objects that TypeOf gives for
 * the UI components; the list order is the order callers see.
 */
#include "engine/ui/ui_components.h"

#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/joystick.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace engine {

std::vector<const ComponentType*> UiComponentTypes() {
    return {
        &TypeOf<Canvas>(), &TypeOf<RectTransform>(), &TypeOf<Text>(),        &TypeOf<Image>(),
        &TypeOf<Slider>(), &TypeOf<Button>(),        &TypeOf<CanvasGroup>(), &TypeOf<Joystick>(),
    };
}

}  // namespace engine
