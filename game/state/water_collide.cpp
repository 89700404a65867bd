#include "game/state/water_collide.h"

#include "engine/physics/collision.h"
#include "game/state/game_manager.h"

namespace game {

void WaterCollide::OnCollisionEnter(engine::Collision& collision) {
    if (!collision.gameObject) return;
    const engine::GameObject& root = collision.gameObject->transform().root().gameObject();
    // A parked vehicle is tagged "Vehicle", a driven one "Player", like the player on foot.
    if (root.CompareTag("Vehicle") || root.CompareTag("Player"))
        statics<GameManager>().gameOver = true;
}

}  // namespace game
