#pragma once
// Base of the camera rigs that follow a target: it finds the player when no target is set
// and, each physics step, lets the derived rig move toward a target that is physically
// simulated (has a rigid body that is not kinematic).

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace game {

class FollowTarget : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;  // the followed object
    bool autoTargetPlayer = true;            // find the object tagged "Player" when there is none

    // Overridable, in this order.
    virtual void Start();
    virtual void Follow(float deltaTime) = 0;
    virtual void SetTarget(engine::Ref<engine::GameObject> newTransform);

    void FixedUpdate();
    void FindTargetPlayer();
    const engine::Ref<engine::GameObject>& Target() const { return target; }

    static void Describe(engine::TypeInfo<FollowTarget>& t);
};

}  // namespace game
