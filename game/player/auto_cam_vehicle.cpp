#include "game/player/auto_cam_vehicle.h"

namespace game {

void AutoCamVehicle::Describe(engine::TypeInfo<AutoCamVehicle>& t) {
    t.Inherit<AutoCam>();
    t.Name("AutoCamVehicle");
}

void AutoCamVehicle::FollowTarget(float deltaTime) {
    // The offsets change only in a step that follows (a duration and a target).
    if (deltaTime > 0.0f && target && (target->name == "Van" || target->name == "PlayerVan")) {
        yOffset = kVanHeight;
        xOffset = 0.0f;
    }
    AutoCam::FollowTarget(deltaTime);
}

}  // namespace game
