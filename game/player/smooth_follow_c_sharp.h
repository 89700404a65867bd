#pragma once
// The chase camera: follows the player on foot or the vehicle being driven, from one of three
// views per kind of target (on foot, car, truck), easing its yaw and height toward the
// target's and looking at a marker placed on the target.

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace game {

class SmoothFollowCSharp : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;  // followed this frame (chosen every frame)
    engine::Ref<engine::GameObject>
        playerTarget;              // the player character; nothing happens without it
    float distance = 10.0f;        // [Units: m] behind the target; set by the view presets
    float height = 5.0f;           // [Units: m] above the target; set by the view presets
    float heightOffset = 1.0f;     // unused
    float heightDamping = 2.0f;    // [Units: 1/s]
    float rotationDamping = 3.0f;  // [Units: 1/s]
    int cameraPosition = 0;        // the view, 1..3; 1 from the start step
    engine::Ref<engine::GameObject> cameraViewPoint;  // moved onto the target; looked at

    void Start();
    void Update();
    // Bound to the view button: 1 -> 2 -> 3 -> 1; any other value stays.
    void CameraPositionChange();

    static void Describe(engine::TypeInfo<SmoothFollowCSharp>& t);
};

}  // namespace game
