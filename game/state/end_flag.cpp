/*
 * Raises the shared mission2Complete flag, testing the tag of the entering object, not its own.
 */
#include "game/state/end_flag.h"

#include "engine/physics/collider.h"
#include "game/state/scene_flags.h"

namespace game {

void EndFlag::OnTriggerEnter(engine::Collider& other) {
    if (other.gameObject().CompareTag("EndFlag")) statics<Level2Flags>().mission2Complete = true;
}

}  // namespace game
