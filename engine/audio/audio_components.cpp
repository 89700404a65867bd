/*
 * Lists the audio module's component types by reference to their TypeOf entries, AudioListener
 * first.
 */
#include "engine/audio/audio_components.h"

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"

namespace engine {

std::vector<const ComponentType*> AudioComponentTypes() {
    return {
        &TypeOf<AudioListener>(),
        &TypeOf<AudioSource>(),
    };
}

}  // namespace engine
