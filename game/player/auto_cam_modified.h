#pragma once
// AutoCamModified: AutoCamNew with an aim zoom. While the player's animator bool "Aiming" is
// true the main camera's field of view closes toward 25 degrees at 30 degrees a second, and
// opens back toward 50 while it is false.

#include "game/player/auto_cam_new.h"

namespace game {

class AutoCamModified : public AutoCamNew {
public:
    static constexpr float kAimFieldOfView = 25.0f;     // [Units: deg]
    static constexpr float kNormalFieldOfView = 50.0f;  // [Units: deg]
    static constexpr float kZoomSpeed = 30.0f;          // [Units: deg/s]

    void FollowTarget(float deltaTime) override;

    static void Describe(engine::TypeInfo<AutoCamModified>& t);
};

}  // namespace game
