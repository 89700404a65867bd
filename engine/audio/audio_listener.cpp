/*
 * Connects the listener component to the run's one Audio service. Enabling registers it as the
 * ears and disabling withdraws it, while the static volume calls work without a listener.
 */
#include "engine/audio/audio_listener.h"

#include "engine/audio/audio.h"
#include "engine/core/runtime.h"

namespace engine {

float AudioListener::volume(Runtime& runtime) {
    return runtime.Get<Audio>().masterVolume();
}

void AudioListener::SetVolume(Runtime& runtime, float volume) {
    runtime.Get<Audio>().SetMasterVolume(volume);
}

void AudioListener::OnEnable() {
    runtime().Get<Audio>().SetListener(this);
}

void AudioListener::OnDisable() {
    // ClearListener acts only if this one is still registered, so a late disable cannot drop a
    // newer listener.
    if (Audio* audio = runtime().TryGet<Audio>()) audio->ClearListener(this);
}

void AudioListener::Describe(TypeInfo<AudioListener>& t) {
    t.Name("AudioListener");
}

}  // namespace engine
