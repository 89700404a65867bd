/*
 * Fills a table of integer ids by hashing animator names in Awake; until then each id is 0.
 */
#include "game/characters/done_hash_ids.h"

#include "engine/animation/animator.h"

namespace game {

void DoneHashIDs::Describe(engine::TypeInfo<DoneHashIDs>& t) {
    t.Name("DoneHashIDs");
}

void DoneHashIDs::Awake() {
    using engine::Animator;
    // State names carry their layer as a prefix, such as "Base Layer." or "Shouting.", while
    // parameter names stand alone. A renamed state or parameter needs its string changed here too,
    // since a hash reveals no mismatch.
    dyingState = Animator::StringToHash("Base Layer.Dying");
    locomotionState = Animator::StringToHash("Base Layer.Locomotion");
    shoutState = Animator::StringToHash("Shouting.Shout");
    deadBool = Animator::StringToHash("Dead");
    speedFloat = Animator::StringToHash("Speed");
    sneakingBool = Animator::StringToHash("Sneaking");
    shoutingBool = Animator::StringToHash("Shouting");
    playerInSightBool = Animator::StringToHash("PlayerInSight");
    shotFloat = Animator::StringToHash("Shot");
    aimWeightFloat = Animator::StringToHash("AimWeight");
    angularSpeedFloat = Animator::StringToHash("AngularSpeed");
    openBool = Animator::StringToHash("Open");
}

}  // namespace game
