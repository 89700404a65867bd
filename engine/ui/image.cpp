/*
 * Registers the image's fields by name, some with a range; Ui reads the same fields to draw and to
 * catch pointers.
 */
#include "engine/ui/image.h"

namespace engine {

void Image::Describe(TypeInfo<Image>& t) {
    t.Name("Image");
    t.Field("color", &Image::color);
    t.Field("sprite", &Image::sprite);
    t.Field("raycastTarget", &Image::raycastTarget);
    t.Field("outlineColor", &Image::outlineColor);
    t.Field("outlineWidth", &Image::outlineWidth, {0, 100});
    t.Field("clipToParent", &Image::clipToParent);
}

}  // namespace engine
