#pragma once
// AimReticle: while the player aims, a reticle on the screen where the muzzle's ray meets
// something (the point a shot goes to), or, when the ray meets nothing within its range, at
// the ray's end; red while it lies on a person (a root tagged "Public", "Enemy" or
// "Police"). It reads the shooter's last muzzle ray and projects the point with the camera
// the player sees, in the late step, after the camera is placed for the frame. Hidden while
// not aiming and while this component's object is (it sits in the on-foot controls).

#include "engine/core/engine.h"

namespace engine {
class Image;
}

namespace game {

class ThirdPersonShooter;

class AimReticle : public engine::Behaviour {
public:
    engine::Ref<ThirdPersonShooter> shooter;
    engine::Ref<engine::GameObject> reticle;  // the widget, centred on the point
    engine::Ref<engine::Image> centre;        // coloured by what the ray is on
    engine::Color idleColor{1.0f, 1.0f, 1.0f, 0.9f};
    engine::Color onPersonColor{1.0f, 0.15f, 0.1f, 1.0f};

    void LateUpdate();
    void OnDisable();

    bool shown() const { return shown_; }
    bool onPerson() const { return onPerson_; }
    // [Units: screen px, from the bottom left] the reticle's point while shown.
    engine::Vector2 screenPoint() const { return screenPoint_; }
    // The world point it marks while shown.
    engine::Vector3 worldPoint() const { return worldPoint_; }

    static void Describe(engine::TypeInfo<AimReticle>& t);

private:
    void Show(bool shown);

    bool shown_ = false;
    bool onPerson_ = false;
    engine::Vector2 screenPoint_{0.0f};
    engine::Vector3 worldPoint_{0.0f};
};

}  // namespace game
