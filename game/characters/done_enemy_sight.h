#pragma once
// DoneEnemySight: whether a policeman sees his target (the player on foot, or the car the
// player drives), where he will search next, and his animator's "PlayerInSight".
//
// The target is seen when it stands inside the policeman's trigger sphere (his sight range),
// strictly within half the view cone of his forward axis, and a ray from one metre above his
// feet meets the target's own collider first. A sighting goes to the shared record, and every
// policeman adopts each change of the record as his own lead at his next physics step, so one
// policeman's sighting sends them all (a new one takes over a standing sighting at once).

#include "engine/core/engine.h"

namespace engine {
class Animator;
class Collider;
class SphereCollider;
}  // namespace engine

namespace game {

class DoneLastPlayerSighting;

class DoneEnemySight : public engine::Behaviour {
public:
    float fieldOfViewAngle = 110.0f;  // [Units: degrees] full width of the view cone
    bool playerInSight = false;
    engine::Vector3 personalLastSighting{0.0f};
    engine::Ref<engine::SphereCollider> col;
    engine::Ref<engine::Animator> anim;
    engine::Ref<DoneLastPlayerSighting> lastPlayerSighting;
    engine::Ref<engine::GameObject> currentTarget;
    engine::Vector3 previousSighting{0.0f};

    void Awake();
    void FixedUpdate();
    void OnTriggerStay(engine::Collider& other);
    void OnTriggerExit(engine::Collider& other);

    static void Describe(engine::TypeInfo<DoneEnemySight>& t);
};

}  // namespace game
