/*
 * Decides whether a policeman sees the current target and spreads the news through a record shared
 * by all of them. The trigger callbacks set playerInSight while the target is inside his sphere,
 * and a successful look writes the target's position to the record. FixedUpdate takes up changes
 * of that record as his personal sighting and tells the animator. DoneEnemyAI acts on the flag and
 * the personal sighting.
 */
#include "game/characters/done_enemy_sight.h"

#include "engine/animation/animator.h"
#include "engine/physics/physics.h"
#include "engine/physics/sphere_collider.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/state/game_manager.h"
#include "game/state/ray_layers.h"

namespace game {

using engine::Vector3;

void DoneEnemySight::Describe(engine::TypeInfo<DoneEnemySight>& t) {
    t.Name("DoneEnemySight");
    t.Field("fieldOfViewAngle", &DoneEnemySight::fieldOfViewAngle, {0, 360});
    t.Field("playerInSight", &DoneEnemySight::playerInSight);
    t.Field("personalLastSighting", &DoneEnemySight::personalLastSighting, {-1e6, 1e6});
    t.Field("currentTarget", &DoneEnemySight::currentTarget);
    t.Field("previousSighting", &DoneEnemySight::previousSighting, {-1e6, 1e6});
    // The shooting divides by the sight range, and a sphere of no size sees nothing.
    t.CheckSibling<engine::SphereCollider>(
        "radius", [](const DoneEnemySight&, const engine::SphereCollider& sphere) {
            return sphere.radius > 0.0f ? std::string()
                                        : std::string("the sight range must be above 0");
        });
}

void DoneEnemySight::Awake() {
    col = GetComponent<engine::SphereCollider>();
    anim = GetComponent<engine::Animator>();
    engine::GameObject* record = runtime().FindWithTag("LastPlayerSighting");
    lastPlayerSighting = record ? record->GetComponent<DoneLastPlayerSighting>() : nullptr;
    currentTarget = statics<GameManager>().currentTarget;
    if (!col)
        log().Warning("DoneEnemySight on '" + gameObject().name +
                      "': no SphereCollider; he sees nothing");
    if (!lastPlayerSighting) {
        log().Warning(
            "DoneEnemySight on '" + gameObject().name +
            "': no object tagged \"LastPlayerSighting\" with its record; he shares no sightings");
        return;
    }
    // Both start at the value that means "no sighting", so he begins without a lead and the first
    // FixedUpdate reacts only to a record that differs from it.
    personalLastSighting = lastPlayerSighting->resetPosition;
    previousSighting = lastPlayerSighting->resetPosition;
}

void DoneEnemySight::FixedUpdate() {
    currentTarget = statics<GameManager>().currentTarget;
    if (lastPlayerSighting) {
        const Vector3 shared = lastPlayerSighting->position;
        // Copied only when the record has changed since his last look. A fresh sighting by one
        // policeman thus reaches each of the others, and so does the reset when one gives up,
        // while an unchanged record never overwrites his own lead.
        if (!engine::ApproximatelyEqual(shared, previousSighting)) personalLastSighting = shared;
        previousSighting = shared;
    }
    if (anim) {
        // The animator hears only of a target on foot; for another target the parameter stays
        // false even while playerInSight is true.
        const bool onFoot = currentTarget && currentTarget->name == "Player";
        anim->SetBool("PlayerInSight", onFoot && playerInSight);
    }
}

void DoneEnemySight::OnTriggerStay(engine::Collider& other) {
    if (!currentTarget || &other.gameObject() != currentTarget.get()) return;
    // Cleared first, so that each early return below means "not seen"; only a ray that reaches the
    // target sets it again.
    playerInSight = false;
    const engine::Transform& self = transform();
    const Vector3 direction = other.transform().position() - self.position();
    // The angle is measured from straight ahead, so half the field counts on each side: a field of
    // 110 degrees reaches 55 to the left and 55 to the right.
    if (engine::Angle(direction, self.forward()) >= fieldOfViewAngle * 0.5f) return;
    if (!col) return;
    engine::RaycastHit hit;
    // The ray starts above his position, along his up axis, and is no longer than the sphere's
    // radius. Being inside the cone is not enough: whatever it hits first must be the target, so a
    // wall in between hides him.
    if (!runtime().Get<engine::Physics>().Raycast(self.position() + self.up(),
                                                  engine::Normalized(direction), hit, col->radius,
                                                  kRayLayers)) {
        return;
    }
    if (hit.collider && &hit.collider->gameObject() == currentTarget.get()) {
        playerInSight = true;
        if (lastPlayerSighting)
            lastPlayerSighting->position = currentTarget->transform().position();
    }
}

// Outside the sphere OnTriggerStay no longer runs, so the flag would keep its last value. The
// personal sighting is left alone, which gives him a lead to chase.
void DoneEnemySight::OnTriggerExit(engine::Collider& other) {
    if (currentTarget && &other.gameObject() == currentTarget.get()) playerInSight = false;
}

}  // namespace game
