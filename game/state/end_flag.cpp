/*
 * Reports the finish through a static flag, so it needs no reference to the manager.
 */
#include "game/state/end_flag.h"

#include "engine/physics/collider.h"
#include "game/missions/level2_manager.h"

namespace game {

void EndFlag::OnTriggerEnter(engine::Collider& other) {
    if (other.gameObject().CompareTag("EndFlag")) statics<Level2Manager>().mission2Complete = true;
}

}  // namespace game
