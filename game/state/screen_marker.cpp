#include "game/state/screen_marker.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace game {

void ScreenMarker::Describe(engine::TypeInfo<ScreenMarker>& t) {
    t.Name("ScreenMarker");
    t.Field("target", &ScreenMarker::target);
    t.Field("height", &ScreenMarker::height, {-100, 100});
    t.Field("marker", &ScreenMarker::marker);
    t.Field("edgeArrow", &ScreenMarker::edgeArrow);
    t.Field("edgeLabel", &ScreenMarker::edgeLabel);
    t.Field("label", &ScreenMarker::label);
    t.Field("edgeMargin", &ScreenMarker::edgeMargin, {0, 1000});
    // What it shows, for reports: 0 nothing, 1 the marker over the object, 2 the edge arrow.
    t.Field("shown", &ScreenMarker::shownCode_, {0, 10});
}

void ScreenMarker::Show(Shown what) {
    shown_ = what;
    shownCode_ = static_cast<int>(what);
    if (marker) marker->SetActive(what == Shown::Marker);
    if (edgeArrow) edgeArrow->SetActive(what == Shown::EdgeArrow);
}

void ScreenMarker::OnDisable() {
    Show(Shown::None);
}

void ScreenMarker::LateUpdate() {
    const engine::Camera* camera = engine::Camera::viewing(runtime());
    if (!target || !target->activeInHierarchy() || target->destroyRequested() || !camera)
        return Show(Shown::None);
    const auto& input = runtime().Get<engine::Input>();
    const float width = static_cast<float>(input.screenWidth());
    const float screenHeight = static_cast<float>(input.screenHeight());
    const engine::Vector3 point = target->transform().position() + engine::vec3::up * height;

    engine::Vector3 screen;
    const bool ahead = camera->WorldToScreenPoint(point, width, screenHeight, screen);
    const engine::RectTransform* own = GetComponent<engine::RectTransform>();
    const float scale = own ? own->scaleFactor() : screenHeight / 720.0f;
    const float margin = edgeMargin * scale;
    if (ahead && screen.x >= 0.0f && screen.x <= width && screen.y >= 0.0f &&
        screen.y <= screenHeight) {
        screenPoint_ = {screen.x, screen.y};
        Show(Shown::Marker);
        if (auto* rect = marker ? marker->GetComponent<engine::RectTransform>() : nullptr)
            rect->SetPosition({screen.x, screen.y, 0.0f});
        return;
    }

    // The way to the object from the middle of the screen: where it projects when ahead,
    // else its side and height in the camera's frame (behind the camera the projection
    // mirrors).
    const engine::Vector2 centre{width * 0.5f, screenHeight * 0.5f};
    engine::Vector2 way;
    if (ahead) {
        way = engine::Vector2{screen.x, screen.y} - centre;
    } else {
        const engine::Transform& view = camera->transform();
        const engine::Vector3 d = point - view.position();
        way = {glm::dot(d, view.right()), glm::dot(d, view.up())};
        // Straight behind: the arrow goes to the bottom, the way to turn round.
        if (std::abs(way.x) < 1e-3f && std::abs(way.y) < 1e-3f) way = {0.0f, -1.0f};
        // Behind and level: to the side it is on, so the arrow tells which way to turn.
        if (std::abs(way.x) > 1e-3f) way.y = std::min(way.y, 0.0f);
    }
    const float halfW = centre.x - margin, halfH = centre.y - margin;
    const float k = std::min(std::abs(way.x) > 1e-4f ? halfW / std::abs(way.x) : 1e9f,
                             std::abs(way.y) > 1e-4f ? halfH / std::abs(way.y) : 1e9f);
    screenPoint_ = centre + way * k;
    Show(Shown::EdgeArrow);
    if (auto* rect = edgeArrow ? edgeArrow->GetComponent<engine::RectTransform>() : nullptr)
        rect->SetPosition({screenPoint_.x, screenPoint_.y, 0.0f});
    if (edgeLabel) {
        // The way it lies, by the edge the arrow is on.
        const bool sideways = std::abs(way.x) * halfH >= std::abs(way.y) * halfW;
        if (sideways) {
            edgeLabel->text = way.x > 0.0f ? label + " >" : "< " + label;
        } else {
            edgeLabel->text = way.y > 0.0f ? "^ " + label + " ^" : "v " + label + " v";
        }
    }
}

}  // namespace game
