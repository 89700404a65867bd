/*
 * Blends the camera between its resting view and an aiming view. LateUpdate moves a weight between
 * 0 and 1, shifts the camera towards aimView and pitches it to the height of the aim point,
 * keeping the rig's heading. The resting rotation is taken once in Awake and is the base of every
 * blend, so turns do not add up from frame to frame.
 */
#include "game/player/aim_framing.h"

#include <algorithm>
#include <cmath>

#include "game/player/third_person_shooter.h"

namespace game {

void AimFraming::Describe(engine::TypeInfo<AimFraming>& t) {
    t.Name("AimFraming");
    t.Field("shooter", &AimFraming::shooter);
    t.Field("aimView", &AimFraming::aimView, {-100, 100});
    t.Field("blendSeconds", &AimFraming::blendSeconds, {0, 60});
    // LateUpdate divides by this value, and the field's range alone still lets 0 through. The
    // negated test also rejects NaN.
    t.Check([](const AimFraming& f) -> std::string {
        if (!(f.blendSeconds > 0.0f)) return "blendSeconds must be above 0";
        return {};
    });
}

void AimFraming::Awake() {
    restRotation_ = transform().localRotation();
}

void AimFraming::LateUpdate() {
    const bool aiming = shooter && shooter->aim && shooter->bulletSpawnPoint;
    const float before = weight_;
    // Unscaled: the view still settles while the game stands still (an offer, a pause).
    const float step = time().unscaledDeltaTime / blendSeconds;
    // With blendSeconds at 0.2 and frames of 0.02 s, each step is 0.1, so a full blend takes ten
    // frames.
    weight_ = aiming ? std::min(1.0f, weight_ + step) : std::max(0.0f, weight_ - step);
    if (weight_ <= 0.0f) {
        // The resting rotation is put back once, on the frame the weight reaches 0; after that the
        // camera is left alone.
        if (before > 0.0f) transform().SetLocalRotation(restRotation_);
        return;
    }
    engine::Transform& camera = transform();
    // Smoothed both ways, so the view does not jerk when the aim starts or ends.
    const float w = weight_ * weight_ * (3.0f - 2.0f * weight_);
    // Comes before the aim point is measured, because toAim starts from the moved camera.
    camera.SetLocalPosition(engine::Lerp(camera.localPosition(), aimView, w));

    engine::Quaternion framed = restRotation_;
    if (shooter && shooter->bulletSpawnPoint) {
        const engine::Transform& muzzle = shooter->bulletSpawnPoint->transform();
        // With nothing hit, a point straight ahead of the muzzle at full range stands in.
        const engine::Vector3 aimPoint =
            shooter->hit.gameObject
                ? shooter->hit.point
                : muzzle.position() + muzzle.forward() * ThirdPersonShooter::kAimRange;
        const engine::Transform* parent = camera.parent();
        const engine::Quaternion parentRotation =
            parent ? parent->rotation() : engine::IdentityRotation();
        // The rig's heading, the aim point's height: the look stays the player's to turn.
        engine::Vector3 heading = parentRotation * engine::vec3::forward;
        heading.y = 0.0f;
        const float headingLength = engine::Magnitude(heading);
        const engine::Vector3 toAim = aimPoint - camera.position();
        // A rig pointing almost straight up or down has no usable heading; the resting rotation is
        // then kept instead of dividing by nearly 0.
        if (headingLength > 1e-4f) {
            heading /= headingLength;
            // At least 1, so a very near point, or one behind, cannot flip the view. A point 20
            // ahead and 2 up gives a pitch of about 6 degrees.
            const float ahead = std::max(glm::dot(toAim, heading), 1.0f);
            const engine::Vector3 look = heading * ahead + engine::vec3::up * toAim.y;
            // The look is in world space, so the parent's rotation is taken out before blending
            // with the local resting rotation.
            framed = glm::inverse(parentRotation) * engine::LookRotation(look, engine::vec3::up);
        }
    }
    camera.SetLocalRotation(engine::Slerp(restRotation_, framed, w));
}

}  // namespace game
