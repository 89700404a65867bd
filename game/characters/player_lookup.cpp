/*
 * Finds the player by name and stamps the time of each look, found or not, so that repeated calls
 * to Refresh search at most once per retry interval.
 */
#include "game/characters/player_lookup.h"

#include <string>

#include "game/characters/done_player_health.h"

namespace game {

void PlayerLookup::Look(const engine::Component& owner, engine::Ref<engine::GameObject>& player,
                        engine::Ref<DonePlayerHealth>& health) {
    lastLook_ = owner.time().time;
    engine::GameObject* found = owner.runtime().Find("Player");
    player = found;
    health = found ? found->GetComponent<DonePlayerHealth>() : nullptr;
}

void PlayerLookup::Find(const engine::Component& owner, engine::Ref<engine::GameObject>& player,
                        engine::Ref<DonePlayerHealth>& health, const char* consequence) {
    Look(owner, player, health);
    // A null consequence returns before warned_ is set, so a later call that has one can still
    // warn.
    if (health || warned_ || !consequence) return;
    warned_ = true;
    owner.log().Warning(owner.type().name + " on '" + owner.gameObject().name +
                        "': no \"Player\" with DonePlayerHealth yet; " + consequence);
}

bool PlayerLookup::Refresh(const engine::Component& owner, engine::Ref<engine::GameObject>& player,
                           engine::Ref<DonePlayerHealth>& health) {
    // Both are needed: a player found without his health component is looked up again.
    if (player && health) return true;
    if (owner.time().time - lastLook_ < kRetrySeconds) return false;
    Look(owner, player, health);
    return player && health;
}

}  // namespace game
