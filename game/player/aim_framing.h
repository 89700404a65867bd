#pragma once
// AimFraming: while the player aims, the on-foot camera frames the shot over the shoulder.
// It sits on the rig's camera, after whatever places the camera (the on-foot input's view
// blend) and before CameraCollision. Over `blendSeconds` it moves the camera to `aimView`
// (local, beside and close behind the shoulder) and pitches it, keeping the rig's heading,
// to look at the point the muzzle's ray meets (its end when it meets nothing), so that the
// reticle and what it is on are both in the middle of the view. Letting go of the aim eases
// the camera back to the rig's own place and tilt. The shot itself is the muzzle's, as
// before: the framing only moves the view.

#include "engine/core/engine.h"

namespace game {

class ThirdPersonShooter;

class AimFraming : public engine::Behaviour {
public:
    engine::Ref<ThirdPersonShooter> shooter;
    engine::Vector3 aimView{0.6f, 1.6f, -1.7f};  // [Units: m] the camera's local place
    float blendSeconds = 0.2f;                   // [Units: s] from one view to the other

    void Awake();
    void LateUpdate();

    float weight() const { return weight_; }  // 0 the rig's view .. 1 framing the shot

    static void Describe(engine::TypeInfo<AimFraming>& t);

private:
    engine::Quaternion restRotation_ = engine::IdentityRotation();  // the rig's local tilt
    float weight_ = 0.0f;
};

}  // namespace game
