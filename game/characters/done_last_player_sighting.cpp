/*
 * Looks up the panic music once on waking, then each frame moves the volumes a fraction of the
 * remaining way to their targets, choosing the direction by whether the shared position differs
 * from its reset value.
 */
#include "game/characters/done_last_player_sighting.h"

#include "engine/audio/audio_source.h"

namespace game {

void DoneLastPlayerSighting::Describe(engine::TypeInfo<DoneLastPlayerSighting>& t) {
    t.Name("DoneLastPlayerSighting");
    t.Field("position", &DoneLastPlayerSighting::position, {-1e6, 1e6});
    t.Field("resetPosition", &DoneLastPlayerSighting::resetPosition, {-1e6, 1e6});
    t.Field("musicFadeSpeed", &DoneLastPlayerSighting::musicFadeSpeed, {0, 1000});
}

void DoneLastPlayerSighting::Awake() {
    engine::Transform* music = transform().Find("secondaryMusic");
    panicAudio = music ? music->gameObject().GetComponent<engine::AudioSource>() : nullptr;
}

void DoneLastPlayerSighting::Update() {
    const float t = musicFadeSpeed * time().deltaTime;
    if (HasSighting()) {
        if (auto* own = GetComponent<engine::AudioSource>())
            own->volume = engine::Lerp(own->volume, 0.0f, t);
        if (panicAudio) panicAudio->volume = engine::Lerp(panicAudio->volume, 0.8f, t);
    } else if (panicAudio) {
        // The record's own volume is not raised here: it stays where the last sighting left it.
        panicAudio->volume = engine::Lerp(panicAudio->volume, 0.0f, t);
    }
}

}  // namespace game
