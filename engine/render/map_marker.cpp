/*
 * Projects the places of marked objects through each map camera and paints a dot or an arrow there
 * on a canvas. MapMarkerPainter returns a function that, at each call, walks the scene once to
 * collect the views and the markers, sorts the markers, then hands every view and marker pair to
 * PaintMarker. PaintMarker relies on Project for the pixel position, and again for an arrow's
 * direction. Nothing is kept between calls, so changes to cameras and markers show at the next
 * paint.
 */
#include "engine/render/map_marker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/runtime.h"
#include "engine/render/camera.h"

namespace engine {

void MapMarker::Describe(TypeInfo<MapMarker>& t) {
    t.Name("MapMarker");
    t.Field("color", &MapMarker::color);
    t.Field("size", &MapMarker::size, {0, 1000});
    t.Field("arrow", &MapMarker::arrow);
    t.Field("keepInView", &MapMarker::keepInView);
    t.Field("onlyWithTag", &MapMarker::onlyWithTag);
    t.Field("order", &MapMarker::order, {-1000, 1000});
    t.Poolable();  // data only
    t.Check([](const MapMarker& m) -> std::string {
        // Negating the comparison refuses NaN along with zero and negative sizes, since NaN > 0 is
        // false.
        if (!(m.size > 0.0f)) return fmt::format("size {} must be above 0", m.size);
        return {};
    });
}

namespace {

struct MapView {
    ScreenRect rect;
    glm::mat4 viewProjection;
};

// Where `world` falls in the view, in canvas pixels; false when behind the camera.
bool Project(const MapView& view, const Vector3& world, Vector2& at) {
    const glm::vec4 clip = view.viewProjection * glm::vec4(world, 1.0f);
    // With this projection w is the depth in front of the eye. The test also keeps the division
    // below away from zero, and a point behind the eye would otherwise come out mirrored.
    if (clip.w <= 1e-5f) return false;
    const float nx = clip.x / clip.w, ny = clip.y / clip.w;
    // Normalised -1..1 becomes a share of the rectangle: with x 640 and width 640, nx 0.5 gives
    // 640 + 0.75 * 640 = 1120. Nothing is clamped, so a point off the view lands outside the
    // rectangle, which PaintMarker relies on.
    at = {view.rect.x + (nx * 0.5f + 0.5f) * view.rect.width,
          view.rect.y + (ny * 0.5f + 0.5f) * view.rect.height};
    return true;
}

void PaintMarker(UiCanvas& canvas, const MapView& view, const MapMarker& marker, float scale) {
    const Transform& t = marker.transform();
    Vector2 at;
    if (!Project(view, t.position(), at)) return;
    float radius = marker.size * scale;
    // Room for a dot and its outline, so a kept dot lies wholly inside the view: size 10 at scale
    // 1 stays 12 pixels from the edge.
    const float inset = radius + 2.0f * scale;
    const ScreenRect& r = view.rect;
    const bool inside = at.x >= r.x + inset && at.x <= r.x + r.width - inset &&
                        at.y >= r.y + inset && at.y <= r.y + r.height - inset;
    if (!inside) {
        if (!marker.keepInView) {
            // A marker that isn't kept goes by its centre alone, so near the edge it is still
            // drawn whole and may overhang the view.
            if (at.x < r.x || at.x > r.x + r.width || at.y < r.y || at.y > r.y + r.height) return;
        } else {
            // Along the line from the view's centre toward the object, stopped at the edge.
            const Vector2 centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
            const Vector2 d = at - centre;
            const float halfW = r.width * 0.5f - inset, halfH = r.height * 0.5f - inset;
            // k is the share of d that reaches the nearer limit. With half extents 308 and 168 and
            // d = (616, 84), k = min(0.5, 2) = 0.5, giving (308, 42). The 1e9 stands in for an
            // axis with almost no offset, which then sets no limit.
            const float k = std::min(std::abs(d.x) > 1e-4f ? halfW / std::abs(d.x) : 1e9f,
                                     std::abs(d.y) > 1e-4f ? halfH / std::abs(d.y) : 1e9f);
            at = centre + d * std::min(k, 1.0f);
            radius *= 0.65f;  // smaller than the marks on the map itself
        }
    }
    const Color outline{0.0f, 0.0f, 0.0f, 0.85f * marker.color.a};
    if (!marker.arrow) {
        canvas.FillCircle(at, radius + 2.0f * scale, outline);
        canvas.FillCircle(at, radius, marker.color);
        return;
    }
    // The heading on the map: the object's forward, projected.
    Vector2 ahead;
    if (!Project(view, t.position() + t.forward(), ahead)) return;
    Vector2 dir = ahead - at;
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    if (length < 1e-4f) return;  // looking straight along the view
    dir /= length;
    const Vector2 side{-dir.y, dir.x};
    // For radius 10 the tip is 11 ahead of the centre and the two rear corners 8 behind it, 7.5 to
    // either side. The outline is the same shape grown, painted first so that only its rim shows.
    auto triangle = [&](float grow, const Color& color) {
        const float l = radius + grow;
        canvas.FillTriangle(at + dir * (l * 1.1f), at - dir * (l * 0.8f) + side * (l * 0.75f),
                            at - dir * (l * 0.8f) - side * (l * 0.75f), color);
    };
    triangle(3.0f * scale, outline);
    triangle(0.0f, marker.color);
}

}  // namespace

// The returned function holds a reference to the runtime, which must outlive it.
std::function<void(UiCanvas&)> MapMarkerPainter(Runtime& runtime) {
    return [&runtime](UiCanvas& canvas) {
        std::vector<MapView> views;
        std::vector<const MapMarker*> markers;
        for (const auto& object : runtime.objects()) {
            if (!object->activeInHierarchy() || object->destroyRequested()) continue;
            if (const Camera* camera = object->GetComponent<Camera>();
                camera && camera->showsMapMarkers && camera->isActiveAndEnabled()) {
                const Vector4 v = glm::clamp(camera->rect, Vector4(0.0f), Vector4(1.0f));
                // At least one pixel each way, so the aspect ratio below never divides by zero.
                const ScreenRect rect{v.x * canvas.screenWidth(), v.y * canvas.screenHeight(),
                                      std::max(1.0f, v.z * canvas.screenWidth()),
                                      std::max(1.0f, v.w * canvas.screenHeight())};
                const Transform& t = camera->transform();
                const Vector3 eye = t.position();
                const glm::mat4 projection = glm::perspectiveLH_NO(
                    glm::radians(camera->fieldOfView), rect.width / rect.height,
                    camera->nearClipPlane,
                    std::max(camera->farClipPlane, camera->nearClipPlane * 2.0f));
                // The camera's own up is used because a map camera may look straight down, where
                // the world's up would be parallel to the view and give no usable matrix.
                views.push_back({rect, projection * glm::lookAtLH(eye, eye + t.forward(), t.up())});
            }
            for (const auto& component : object->components()) {
                const auto* marker = dynamic_cast<const MapMarker*>(component.get());
                if (!marker || !marker->isActiveAndEnabled()) continue;
                if (!marker->onlyWithTag.empty() && object->tag != marker->onlyWithTag) continue;
                markers.push_back(marker);
            }
        }
        if (views.empty() || markers.empty()) return;
        // Stable, so markers of equal order keep the order of the scene walk and don't swap places
        // from frame to frame.
        std::stable_sort(
            markers.begin(), markers.end(),
            [](const MapMarker* a, const MapMarker* b) { return a->order < b->order; });
        // Taken from the whole canvas, not the view's rectangle, so marks are equally large in
        // small and large views: at 1440 lines a size of 10 becomes 20 pixels.
        const float scale = canvas.screenHeight() / 720.0f;
        for (const MapView& view : views) {
            for (const MapMarker* marker : markers) PaintMarker(canvas, view, *marker, scale);
        }
    };
}

}  // namespace engine
