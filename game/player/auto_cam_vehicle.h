#pragma once
// AutoCamVehicle: AutoCam for vehicles. Following a van ("Van" or "PlayerVan") it comes down
// to 8 m above it with no sideways offset, and keeps those offsets after the target changes.

#include "game/player/auto_cam.h"

namespace game {

class AutoCamVehicle : public AutoCam {
public:
    static constexpr float kVanHeight = 8.0f;  // [Units: m]

    void FollowTarget(float deltaTime) override;

    static void Describe(engine::TypeInfo<AutoCamVehicle>& t);
};

}  // namespace game
