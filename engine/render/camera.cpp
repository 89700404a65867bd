/*
 * Tracks the enabled cameras of a run, chooses among them and projects world points to the screen.
 * OnEnable and OnDisable maintain a list in the runtime's statics, ordered by the creation serial
 * of the owning objects, and viewing() depends on that order to settle ties. main() does not use
 * the list but searches by tag. The list holds plain pointers, so a camera has to leave it through
 * OnDisable before it is gone.
 */
#include "engine/render/camera.h"

#include <algorithm>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/runtime.h"

namespace engine {

Camera* Camera::main(const Runtime& runtime) {
    for (GameObject* object : runtime.FindGameObjectsWithTag("MainCamera")) {
        // Enabled on an active object, as a component sees it from its own Awake too (before
        // the camera's OnEnable has run).
        if (Camera* camera = object->GetComponent<Camera>();
            camera && camera->enabled() && object->activeInHierarchy())
            return camera;
    }
    return nullptr;
}

const std::vector<Camera*>& Camera::live(const Runtime& runtime) {
    // The list is the runtime's run state of this type; reading it changes nothing.
    return const_cast<Runtime&>(runtime).statics<Camera>().live;
}

void Camera::OnEnable() {
    std::vector<Camera*>& cameras = statics<Camera>().live;
    const uint64_t serial = gameObject().creationSerial();
    // Finds the first camera whose object was made later and inserts before it: adding serial 5 to
    // 3, 7 gives 3, 5, 7. With no later one, `at` is the end and the camera is appended. Cameras
    // sharing an object have equal serials and stay in the order they were enabled.
    auto at = std::find_if(cameras.begin(), cameras.end(), [&](const Camera* other) {
        return other->gameObject().creationSerial() > serial;
    });
    cameras.insert(at, this);
}

void Camera::OnDisable() {
    std::erase(statics<Camera>().live, this);
}

Camera* Camera::viewing(const Runtime& runtime) {
    Camera* best = nullptr;
    for (Camera* camera : live(runtime)) {
        const GameObject& object = camera->gameObject();
        // An object or camera waiting to be destroyed can still be listed, but must not be chosen.
        if (object.destroyRequested() || camera->destroyRequested()) continue;
        // The first camera of its object only, as a look-up by component finds it.
        if (object.GetComponent<Camera>() != camera) continue;
        if (!camera->isActiveAndEnabled() || camera->showsMapMarkers) continue;
        const Vector4& r = camera->rect;
        // z and w are width and height, so this tests that the rectangle covers 0..1 on both axes.
        // {0, 0, 1, 1} passes; a corner view of {0.7, 0.7, 0.3, 0.3} is skipped.
        if (r.x > 0.0f || r.y > 0.0f || r.x + r.z < 1.0f || r.y + r.w < 1.0f) continue;
        // With >= the later camera in the list wins a tie; > would keep the earlier one.
        if (!best || camera->depth >= best->depth) best = camera;
    }
    return best;
}

bool Camera::WorldToScreenPoint(const Vector3& world, float screenWidth, float screenHeight,
                                Vector3& screen) const {
    const Vector4 r = glm::clamp(rect, Vector4(0.0f), Vector4(1.0f));
    const float x0 = r.x * screenWidth, y0 = r.y * screenHeight;
    // At least one pixel each way, so that w / h below never divides by zero.
    const float w = std::max(1.0f, r.z * screenWidth), h = std::max(1.0f, r.w * screenHeight);
    const Transform& t = transform();
    const Vector3 eye = t.position();
    // Distance along the view direction, not straight-line distance. Points at or behind the eye
    // must stop here, since the perspective divide would blow up or mirror them onto the screen.
    const float depthAhead = glm::dot(world - eye, t.forward());
    if (depthAhead <= 1e-4f) return false;
    // The renderer's own projection, so that the answer is where the point is drawn.
    const glm::mat4 projection =
        glm::perspectiveLH_NO(glm::radians(fieldOfView), w / h, nearClipPlane,
                              std::max(farClipPlane, nearClipPlane * 2.0f));
    const glm::vec4 clip =
        projection * glm::lookAtLH(eye, eye + t.forward(), t.up()) * glm::vec4(world, 1.0f);
    if (clip.w <= 1e-6f) return false;
    // The divide gives -1..1 across the viewport, which is mapped to 0..1 and then to pixels. For
    // x0 = 0 and w = 1920, a value of 0.5 becomes 0.75 and lands at x = 1440.
    screen = {x0 + (clip.x / clip.w * 0.5f + 0.5f) * w, y0 + (clip.y / clip.w * 0.5f + 0.5f) * h,
              depthAhead};
    return true;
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
    // The conditions are written as negated comparisons so that NaN, which fails every comparison,
    // is rejected as well.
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
