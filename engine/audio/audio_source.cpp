/*
 * Ties a component to at most one voice in the Audio service. Play asks for the clip and stores
 * the id from StartVoice in voice_, where 0 means nothing is playing. The service sets voice_ back
 * to 0 when the clip ends, is replaced or the device closes. Stop must run before the component
 * goes away, since the voice points back to it.
 */
#include "engine/audio/audio_source.h"

#include "engine/audio/audio.h"
#include "engine/core/runtime.h"

namespace engine {

void AudioSource::Play() {
    Audio& audio = runtime().Get<Audio>();
    // Playing again restarts the sound instead of layering a second one. voice_ is cleared before
    // the lookup, so a missing clip leaves the source stopped.
    if (voice_) audio.StopVoice(voice_);
    voice_ = 0;
    if (const AudioClip* found = audio.GetClip(clip)) {
        voice_ = audio.StartVoice(this, *found, transform().position(), volume,
                                  spatialBlend >= 0.5f, loop);
    }
}

void AudioSource::Stop() {
    if (!voice_) return;
    // At the end of a run the service may already be gone with everything it played.
    if (Audio* audio = runtime().TryGet<Audio>()) audio->StopVoice(voice_);
    voice_ = 0;
}

bool AudioSource::isPlaying() const {
    const Audio* audio = runtime().TryGet<Audio>();
    return voice_ && audio && audio->VoicePlaying(voice_);
}

float AudioSource::time() const {
    const Audio* audio = runtime().TryGet<Audio>();
    return voice_ && audio ? static_cast<float>(audio->VoiceTime(voice_)) : 0.0f;
}

void AudioSource::OnEnable() {
    // A source that is already playing is left to carry on and does not restart.
    if (playOnAwake && !isPlaying()) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    // After OnDisable has stopped the voice, this returns at once because voice_ is 0.
    Stop();
}

void AudioSource::Describe(TypeInfo<AudioSource>& t) {
    t.Name("AudioSource");
    t.Poolable();  // its voice is stopped with OnDisable
    t.Field("clip", &AudioSource::clip);
    t.Field("volume", &AudioSource::volume, {0, 1});
    t.Field("loop", &AudioSource::loop);
    t.Field("playOnAwake", &AudioSource::playOnAwake);
    t.Field("mute", &AudioSource::mute);
    t.Field("spatialBlend", &AudioSource::spatialBlend, {0, 1});
    t.Field("minDistance", &AudioSource::minDistance, {0, 1e5});
    t.Field("maxDistance", &AudioSource::maxDistance, {0, 1e5});
    t.Operation("Play", &AudioSource::Play);
    t.Operation("Stop", &AudioSource::Stop);
    // Returns the first problem found, or an empty string. Zero lies within the field's limits but
    // is refused for minDistance, which SyncVoice uses as the reference distance.
    t.Check([](const AudioSource& s) -> std::string {
        if (s.minDistance <= 0.0f) return "minDistance must be above 0";
        if (s.maxDistance < s.minDistance) return "maxDistance must not be below minDistance";
        return {};
    });
}

}  // namespace engine
