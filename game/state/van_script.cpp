/*
 * Reacts to the van touching "VanEnd": that object is destroyed, both levels' flags go up, and
 * Kill follows a second later to bring out an inactive driver and destroy the van.
 */
#include "game/state/van_script.h"

#include "engine/physics/collision.h"
#include "game/state/scene_flags.h"

namespace game {

void VanScript::OnCollisionEnter(engine::Collision& collision) {
    if (!collision.gameObject || collision.gameObject->name != "VanEnd") return;
    runtime().Destroy(*collision.gameObject);
    statics<Mission1Flags>().vanEnd = true;
    // The van level's manager waits for the same signal.
    statics<Level1Flags>().vanEnd = true;
    Invoke("Kill", 1.0f);
}

void VanScript::Kill() {
    if (driver && !driver->activeSelf()) {
        const engine::Transform& van = transform();
        const engine::Transform* door = van.Find("DoorSpawn");
        // Without a "DoorSpawn" he appears at the van's own position.
        driver->transform().SetPositionAndRotation(door ? door->position() : van.position(),
                                                   van.rotation());
        driver->SetActive(true);
    }
    runtime().Destroy(gameObject());
}

}  // namespace game
