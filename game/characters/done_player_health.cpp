/*
 * Turns a health value that others lower into a two-step death: the first update at 0 or below
 * sets the flag and starts animation and sound, and later ones hold the speed at 0 and clear the
 * shared sighting.
 */
#include "game/characters/done_player_health.h"

#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "game/characters/done_last_player_sighting.h"

namespace game {

void DonePlayerHealth::Describe(engine::TypeInfo<DonePlayerHealth>& t) {
    t.Name("DonePlayerHealth");
    t.Field("health", &DonePlayerHealth::health, {0, 1e6});
    t.Field("deathClip", &DonePlayerHealth::deathClip);
    t.Field("playerDead", &DonePlayerHealth::playerDead);
}

void DonePlayerHealth::Awake() {
    anim = GetComponent<engine::Animator>();
    engine::GameObject* record = runtime().FindWithTag("LastPlayerSighting");
    lastPlayerSighting = record ? record->GetComponent<DoneLastPlayerSighting>() : nullptr;
}

void DonePlayerHealth::Update() {
    statics<Globals>().Health = health;
    if (health > 0.0f) return;
    if (!playerDead) {
        playerDead = true;
        if (anim) anim->SetBool("Dead", true);
        runtime().Get<engine::Audio>().PlayClipAtPoint(deathClip, transform().position());
    } else {
        if (anim) anim->SetFloat("Speed", 0.0f);
        // Repeated every frame after death, so a sighting reported meanwhile lasts only until the
        // next update.
        if (lastPlayerSighting) lastPlayerSighting->position = lastPlayerSighting->resetPosition;
    }
}

}  // namespace game
