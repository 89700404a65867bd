#pragma once
// The older orbit rig, turned every frame by the mouse-look axes "Mouse X" and "Mouse Y".

#include "game/player/pivot.h"

namespace game {

class FreeCameraLookOld : public Pivot {
public:
    float moveSpeed = 5.0f;      // [Units: 1/s] follow rate
    float turnSpeed = 1.5f;      // [Units: deg per unit of smoothed speed per frame]
    float turnSmoothing = 0.1f;  // [Units: s] smooth time; <= 0 applies the raw values
    float tiltMax = 75.0f;       // [Units: deg]
    float tiltMin = 45.0f;       // [Units: deg] used as -tiltMin
    bool lockCursor = false;     // lock the cursor while this camera is active
    float lookAngle = 0.0f;
    float tiltAngle = 0.0f;
    float smoothX = 0.0f;
    float smoothY = 0.0f;
    float smoothXVelocity = 0.0f;
    float smoothYVelocity = 0.0f;
    float x = 0.0f;  // this frame's "Mouse X"
    float y = 0.0f;  // this frame's "Mouse Y"

    void Awake() override;
    void Update() override;
    void Follow(float deltaTime) override;
    void OnDisable();

    static void Describe(engine::TypeInfo<FreeCameraLookOld>& t);
};

}  // namespace game
