/*
 * Adjusts the main camera's field of view and then hands the step to the inherited Track, after
 * LookUp has filled in the camera and animator that the zoom uses.
 */
#include "game/player/auto_cam_modified.h"

#include "engine/animation/animator.h"
#include "engine/render/camera.h"

namespace game {

void AutoCamModified::Describe(engine::TypeInfo<AutoCamModified>& t) {
    t.Inherit<AutoCamNew>();
    t.Name("AutoCamModified");
}

void AutoCamModified::FollowTarget(float deltaTime) {
    if (!LookUp()) return;
    if (animator) {
        float& fieldOfView = mainCamera->fieldOfView;
        // A step may pass 25 or 50 by at most its own change.
        if (animator->GetBool("Aiming")) {
            // A 0.02 s step changes 0.6 degrees, so 25.3 goes to 24.7 and then stays there while
            // aiming.
            if (fieldOfView > kAimFieldOfView) fieldOfView -= kZoomSpeed * deltaTime;
        } else if (fieldOfView < kNormalFieldOfView) {
            fieldOfView += kZoomSpeed * deltaTime;
        }
    } else {
        log().WarningOnce("AutoCamModified.animator." + gameObject().name,
                          "AutoCamModified on '" + gameObject().name +
                              "': the player has no animator; no aim zoom");
    }
    Track(deltaTime);
}

}  // namespace game
