/*
 * Each late step turns the shooter's stored muzzle hit into a world point, projects it to the
 * screen, then moves the widget there and tints its centre. LateUpdate casts no ray of its own, so
 * the mark is as fresh as the last hit the shooter recorded. Hiding goes through Show, which keeps
 * the shown flag and the widget's active state together. The stored points are not cleared on
 * hiding, so read them together with shown().
 */
#include "game/player/aim_reticle.h"

#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "game/player/third_person_shooter.h"

namespace game {

void AimReticle::Describe(engine::TypeInfo<AimReticle>& t) {
    t.Name("AimReticle");
    t.Field("shooter", &AimReticle::shooter);
    t.Field("reticle", &AimReticle::reticle);
    t.Field("centre", &AimReticle::centre);
    t.Field("idleColor", &AimReticle::idleColor);
    t.Field("onPersonColor", &AimReticle::onPersonColor);
    // What the reticle shows, for reports (the scene leaves them at their start).
    t.Field("shown", &AimReticle::shown_);
    t.Field("onPerson", &AimReticle::onPerson_);
}

void AimReticle::Show(bool shown) {
    shown_ = shown;
    if (reticle) reticle->SetActive(shown);
}

void AimReticle::OnDisable() {
    Show(false);
}

void AimReticle::LateUpdate() {
    if (!shooter || !shooter->aim || !shooter->bulletSpawnPoint) return Show(false);
    const engine::Camera* camera = engine::Camera::viewing(runtime());
    if (!camera) return Show(false);
    const engine::RaycastHit& hit = shooter->hit;
    const engine::Transform& muzzle = shooter->bulletSpawnPoint->transform();
    worldPoint_ = hit.gameObject
                      ? hit.point
                      : muzzle.position() + muzzle.forward() * ThirdPersonShooter::kAimRange;
    onPerson_ = false;
    // The tag is tested on the root of the hierarchy, so a hit on a child object of a person
    // counts too. This is settled before the projection, so onPerson_ can be true in a step that
    // ends hidden.
    if (hit.gameObject) {
        const engine::GameObject& root = hit.gameObject->transform().root().gameObject();
        onPerson_ =
            root.CompareTag("Public") || root.CompareTag("Enemy") || root.CompareTag("Police");
    }
    const auto& input = runtime().Get<engine::Input>();
    engine::Vector3 screen;
    if (!camera->WorldToScreenPoint(worldPoint_, static_cast<float>(input.screenWidth()),
                                    static_cast<float>(input.screenHeight()), screen))
        return Show(false);
    screenPoint_ = {screen.x, screen.y};
    Show(true);
    if (auto* rect = reticle->GetComponent<engine::RectTransform>())
        rect->SetPosition({screen.x, screen.y, 0.0f});
    if (centre) centre->color = onPerson_ ? onPersonColor : idleColor;
}

}  // namespace game
