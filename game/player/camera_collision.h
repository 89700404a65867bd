#pragma once
// CameraCollision: on a camera that a rig or a chase camera places each frame, keeps the view
// of the followed object clear. After the rig has placed the camera, a sphere is swept from
// the followed object's head (`lookHeight` above its origin) out to that place; when the
// static world stands in between, the camera is pulled in front of it at once, and it eases
// back out at `returnRate` once the way is clear. Moving bodies (cars, characters) and the
// followed object itself never pull the camera in. Before the next frame's rig steps the
// camera goes back to where the rig put it, so the rig never builds on a pulled-in place.

#include "engine/core/engine.h"
#include "game/state/ray_layers.h"

namespace game {

class CameraCollision : public engine::Behaviour {
public:
    // The followed object; unset, the target of a VehicleFollowCamera on this object.
    engine::Ref<engine::GameObject> target;
    float lookHeight = 1.4f;   // [Units: m] the point kept in view, above the target's origin
    float radius = 0.3f;       // [Units: m] of the swept sphere: how far the lens stays from walls
    float minDistance = 0.4f;  // [Units: m] closest the camera comes to that point
    float returnRate = 3.0f;   // [Units: 1/s] easing back out once the way is clear
    int layerMask = kRayLayers;

    void Update();
    void LateUpdate();

    // The camera's distance from the kept point this frame; negative before the first frame.
    float distance() const { return distance_; }

    static void Describe(engine::TypeInfo<CameraCollision>& t);

private:
    engine::GameObject* Followed();
    // The nearest static obstacle on the way from `from` along `direction`, within `length`.
    float ClearDistance(const engine::Vector3& from, const engine::Vector3& direction, float length,
                        const engine::GameObject& followed);

    float distance_ = -1.0f;
    bool pulled_ = false;
    engine::Vector3 rigLocal_{0.0f};     // where the rig put the camera (local)
    engine::Vector3 pulledLocal_{0.0f};  // where this component moved it (local)
};

}  // namespace game
