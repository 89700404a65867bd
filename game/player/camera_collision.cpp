/*
 * Shortens the line from a followed object's head to its camera when static geometry blocks it.
 * Update undoes the last pull before the rig works, and LateUpdate measures from the place the rig
 * chose and pulls again if needed. The smoothed distance survives between frames, while the pull
 * itself is made afresh each time. LateUpdate therefore has to run after whatever places the
 * camera.
 */
#include "game/player/camera_collision.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/vehicles/vehicle_follow_camera.h"

namespace game {

void CameraCollision::Describe(engine::TypeInfo<CameraCollision>& t) {
    t.Name("CameraCollision");
    t.Field("target", &CameraCollision::target);
    t.Field("lookHeight", &CameraCollision::lookHeight, {-100, 100});
    t.Field("radius", &CameraCollision::radius, {0, 10});
    t.Field("minDistance", &CameraCollision::minDistance, {0, 100});
    t.Field("returnRate", &CameraCollision::returnRate, {0, 1000});
    t.Field("layerMask", &CameraCollision::layerMask, engine::kBitMaskRange);
}

engine::GameObject* CameraCollision::Followed() {
    if (target) return target.get();
    if (auto* follow = GetComponent<engine::VehicleFollowCamera>()) return follow->target.get();
    return nullptr;
}

void CameraCollision::Update() {
    // Give the rig back its own place, unless it has placed the camera anew since.
    engine::Transform& camera = transform();
    // Exact equality is intended: the position was read back from the transform after the pull, so
    // a difference means something has placed the camera since, and that newer place must stand.
    if (pulled_ && camera.localPosition() == pulledLocal_) camera.SetLocalPosition(rigLocal_);
    pulled_ = false;
}

float CameraCollision::ClearDistance(const engine::Vector3& from, const engine::Vector3& direction,
                                     float length, const engine::GameObject& followed) {
    auto* physics = runtime().TryGet<engine::Physics>();
    if (!physics) return length;
    const engine::GameObject& followedRoot =
        const_cast<engine::GameObject&>(followed).transform().root().gameObject();
    // The first hit that passes both filters is returned as the nearest, so the loop relies on
    // hits arriving in order of distance.
    for (const engine::RaycastHit& hit :
         physics->SphereCastAll(from, radius, direction, length, layerMask)) {
        if (&hit.gameObject->transform().root().gameObject() == &followedRoot) continue;
        // Cars and characters pass in front of the camera without shoving it about.
        if (hit.collider->attachedRigidbody()) continue;
        return hit.distance;
    }
    return length;
}

void CameraCollision::LateUpdate() {
    engine::GameObject* followed = Followed();
    if (!followed) return;
    engine::Transform& camera = transform();
    // Must be saved before the camera is moved below, or Update would restore the pulled place.
    rigLocal_ = camera.localPosition();
    const engine::Vector3 wanted = camera.position();
    const engine::Vector3 focus = followed->transform().position() + engine::vec3::up * lookHeight;
    const engine::Vector3 offset = wanted - focus;
    const float full = engine::Magnitude(offset);
    // With the camera practically on the focus there is no direction to divide out.
    if (full < 1e-4f) return;
    const engine::Vector3 direction = offset / full;

    // The floor is capped by the full length, so it never pushes the camera past the rig's place.
    // With minDistance 0.4, an obstacle at 0.3 gives 0.4, but a rig just 0.2 away stays at 0.2.
    const float clear =
        std::max(std::min(minDistance, full), ClearDistance(focus, direction, full, *followed));
    // A negative distance marks the first measured frame, which takes the clear distance without
    // easing.
    if (distance_ < 0.0f || clear <= distance_) {
        distance_ = clear;  // in front of the obstacle at once
    } else {
        // At a returnRate of 3 and a 1/60 s frame, 0.05 of the gap closes: from 2.5 toward 5 the
        // next distance is 2.625. The gap shrinks by a fraction each time, so the last millimetre
        // is snapped.
        distance_ = std::min(
            clear, engine::Lerp(distance_, clear, engine::Clamp01(returnRate * time().deltaTime)));
        if (clear - distance_ < 1e-3f) distance_ = clear;
    }
    // At full length the camera is left untouched and pulled_ stays false, so Update has nothing
    // to undo.
    if (distance_ >= full - 1e-4f) {
        distance_ = full;
        return;
    }
    camera.SetPosition(focus + direction * distance_);
    pulledLocal_ = camera.localPosition();
    pulled_ = true;
}

}  // namespace game
