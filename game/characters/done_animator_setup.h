#pragma once
// DoneAnimatorSetup: drives a policeman's locomotion parameters towards a wanted speed and
// turn, damped so the gait and the turn blend in rather than jump. A plain object owned by
// the animation driver, not a scene component.

#include "engine/core/engine.h"

namespace engine {
class Animator;
}

namespace game {

class DoneHashIDs;

class DoneAnimatorSetup {
public:
    float speedDampTime = 0.1f;         // [Units: s]
    float angularSpeedDampTime = 0.7f;  // [Units: s]
    float angleResponseTime = 0.6f;     // [Units: s] the turn rate is the angle over this
    engine::Ref<engine::Animator> anim;
    engine::Ref<DoneHashIDs> hash;

    DoneAnimatorSetup(engine::Ref<engine::Animator> animator, engine::Ref<DoneHashIDs> hashIds);

    // `speed` in the animator's speed units (m/s); `angle` in radians, positive to the right.
    void Setup(float speed, float angle);
};

}  // namespace game
