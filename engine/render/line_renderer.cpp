/*
 * Gives bounds-checked access to a line's points and describes its fields, with a check that is
 * stricter than the field range: a width of 0 is in range but refused.
 */
#include "engine/render/line_renderer.h"

#include <fmt/format.h>

namespace engine {

void LineRenderer::SetPosition(int index, const Vector3& point) {
    if (index >= 0 && index < positionCount()) points[static_cast<size_t>(index)] = point;
}

Vector3 LineRenderer::GetPosition(int index) const {
    // Tested while still signed: cast first, -1 would become a huge index.
    if (index >= 0 && index < positionCount()) return points[static_cast<size_t>(index)];
    return vec3::zero;
}

void LineRenderer::Describe(TypeInfo<LineRenderer>& t) {
    t.Name("LineRenderer");
    t.Poolable();
    t.Field("points", &LineRenderer::points, {-1e5, 1e5});
    t.Field("width", &LineRenderer::width, {0, 100});
    t.Field("color", &LineRenderer::color);
    t.Check([](const LineRenderer& l) -> std::string {
        if (!(l.width > 0.0f)) return fmt::format("width {} must be above 0", l.width);
        return {};
    });
}

}  // namespace engine
