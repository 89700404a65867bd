/*
 * Places the camera behind and above its target each LateUpdate(), after the frame's updates,
 * easing its yaw and height towards the target's and then looking at it. The target last followed
 * is remembered, so a new one is taken up at once and later frames ease.
 */
#include "engine/vehicles/vehicle_follow_camera.h"

#include "engine/core/runtime.h"

namespace engine {

void VehicleFollowCamera::LateUpdate() {
    GameObject* followedObject = target.get();
    if (!followedObject) return;
    const Transform& targetTransform = followedObject->transform();
    Transform& camera = transform();
    const Vector3 targetPosition = targetTransform.position();
    const float wantedAngle = targetTransform.eulerAngles().y;
    const float wantedHeight = targetPosition.y + height;
    const float dt = time().deltaTime;

    float angle = wantedAngle;
    float currentHeight = wantedHeight;
    // On the first frame with a target the wanted angle and height are used directly, which avoids
    // a sweep from the old place.
    if (followed_ == target) {
        angle = camera.eulerAngles().y;
        currentHeight = camera.position().y;
        // A damping of 3 at 0.02 s closes 6 percent of the gap; zero damping follows rigidly.
        angle = rotationDamping > 0.0f ? LerpAngle(angle, wantedAngle, rotationDamping * dt)
                                       : wantedAngle;
        currentHeight = heightDamping > 0.0f ? Lerp(currentHeight, wantedHeight, heightDamping * dt)
                                             : wantedHeight;
    }
    followed_ = target;

    // Using yaw alone keeps the target's pitch and roll out of the camera's position.
    Vector3 position = targetPosition - Euler(0.0f, angle, 0.0f) * vec3::forward * distance;
    position.y = currentHeight;
    camera.SetPosition(position);
    camera.LookAt(targetPosition + vec3::up * heightOffset);
}

void VehicleFollowCamera::Describe(TypeInfo<VehicleFollowCamera>& t) {
    t.Name("VehicleFollowCamera");
    t.Field("target", &VehicleFollowCamera::target);
    t.Field("distance", &VehicleFollowCamera::distance, {0, 1000});
    t.Field("height", &VehicleFollowCamera::height, {-1000, 1000});
    t.Field("heightOffset", &VehicleFollowCamera::heightOffset, {-1000, 1000});
    t.Field("heightDamping", &VehicleFollowCamera::heightDamping, {0, 1000});
    t.Field("rotationDamping", &VehicleFollowCamera::rotationDamping, {0, 1000});
}

}  // namespace engine
