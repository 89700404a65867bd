#include "engine/render/camera.h"

#include <fmt/format.h>

#include "engine/core/runtime.h"

namespace engine {

Camera* Camera::main(const Runtime& runtime) {
    for (GameObject* object : runtime.FindGameObjectsWithTag("MainCamera")) {
        if (Camera* camera = object->GetComponent<Camera>(); camera && camera->isActiveAndEnabled())
            return camera;
    }
    return nullptr;
}

void Camera::Describe(TypeInfo<Camera>& t) {
    t.Name("Camera");
    t.Field("fieldOfView", &Camera::fieldOfView, {1, 179});
    t.Field("nearClipPlane", &Camera::nearClipPlane, {0.001, 10000});
    t.Field("farClipPlane", &Camera::farClipPlane, {0.01, 1e6});
    t.Field("rect", &Camera::rect);
    t.Field("depth", &Camera::depth, {-1000, 1000});
    t.Field("backgroundColor", &Camera::backgroundColor);
    t.Field("showsMapMarkers", &Camera::showsMapMarkers);
    t.Check([](const Camera& c) -> std::string {
        if (!(c.fieldOfView >= 1.0f && c.fieldOfView <= 179.0f))
            return fmt::format("fieldOfView {} is outside 1..179 degrees", c.fieldOfView);
        if (!(c.nearClipPlane > 0.0f))
            return fmt::format("nearClipPlane {} must be above 0", c.nearClipPlane);
        if (!(c.farClipPlane > c.nearClipPlane))
            return fmt::format("farClipPlane {} must be beyond nearClipPlane {}", c.farClipPlane,
                               c.nearClipPlane);
        if (!(c.rect.z > 0.0f && c.rect.w > 0.0f)) return "rect width and height must be above 0";
        return {};
    });
}

}  // namespace engine
