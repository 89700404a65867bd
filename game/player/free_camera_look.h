#pragma once
// The touch-driven orbit rig: while a finger is down in the right half of the screen, its
// drags turn the rig about the vertical and tilt the pivot. The turn speed has a constant
// part and a part that grows with the finger's distance from where it went down. Each new
// finger starts still: the speeds left over from an earlier drag do not carry into it, so a
// press that does not move never turns the view. With no finger there, the gamepad's right
// stick turns it, at full travel as a long drag would.

#include "engine/core/math.h"
#include "game/player/pivot.h"

namespace game {

class FreeCameraLook : public Pivot {
public:
    float moveSpeed = 5.0f;      // [Units: 1/s] follow rate
    float turnSpeed = 1.5f;      // [Units: deg per unit of smoothed speed per frame]
    float turnSmoothing = 0.1f;  // [Units: s] smooth time; <= 0 applies the raw speeds
    float tiltMax = 75.0f;       // [Units: deg] furthest tilt looking down
    float tiltMin = 45.0f;       // [Units: deg] furthest tilt looking up, used as -tiltMin
    float lookAngle = 0.0f;      // [Units: deg] current yaw of the rig
    float tiltAngle = 0.0f;      // [Units: deg] current tilt of the pivot
    float smoothX = 0.0f;
    float smoothY = 0.0f;
    float smoothXVelocity = 0.0f;
    float smoothYVelocity = 0.0f;
    engine::Vector3 moveTouch{0.0f};     // [Units: px] this frame's right-zone move position
    engine::Vector3 initialTouch{0.0f};  // [Units: px] where the right-zone finger went down
    engine::Vector3 lastTouchPos{0.0f};  // [Units: px] move position of the previous handled frame
    float x = 0.0f;                      // raw horizontal turn speed, kept between frames
    float y = 0.0f;                      // raw vertical turn speed, kept between frames
    float xSpeed = 0.0f;                 // constant part of the horizontal turn speed
    float ySpeed = 0.0f;                 // constant part of the vertical turn speed
    float mouseDiffX = 0.0f;
    float mouseDiffY = 0.0f;
    float mouseDiffDividerX = 0.0f;  // [Units: px] [Limit: != 0] checked at load
    float mouseDiffDividerY = 0.0f;  // [Units: px] [Limit: != 0] checked at load

    void Awake() override;
    void Update() override;
    void Follow(float deltaTime) override;
    void OnDisable();

    static void Describe(engine::TypeInfo<FreeCameraLook>& t);

private:
    void StartTouch();
    void TouchTurn();

    void PadTurn();
    bool padTurning_ = false;           // the right stick turned the view last frame
    bool touchHeld_ = false;            // the right-zone finger handled last frame is still down
    engine::Vector3 touchStart_{0.0f};  // [Units: px] where that finger went down
};

}  // namespace game
