/*
 * Plays named clips as voices and mixes them through OpenAL when a real or loopback device is
 * open. A request runs from GetClip, which caches clips by name, to StartVoice, which opens a
 * device if none is open and adds a Voice to voices_. Each frame OnAfterLateUpdate ages the
 * voices, retires the finished ones, then sends listener and source state to OpenAL. Without a
 * backend_ the same list and clock run with no OpenAL calls, so sounds still end on time. Voices
 * hold raw pointers to clips and sources, so a voice must be stopped before either goes away.
 */
#include "engine/audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
// OpenAL Soft's extensions (the loopback device of the tests); emscripten's OpenAL over Web
// Audio has none of them.
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#define BACKSTREETS_AL_LOOPBACK 1
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>

#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/core/content_location.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"

namespace engine {
namespace {

// The name becomes part of a file path, so separators and ".." must not get through. "city_music"
// and "v1.2" pass; "a/b", "a..b", ".wav" and an empty name do not. The limit of 100 characters is
// inclusive.
bool IsPlainClipName(std::string_view name) {
    if (name.empty() || name.size() > 100 || name.front() == '.' ||
        name.find("..") != std::string_view::npos) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == ' ' || c == '.';
    });
}

// Our world is authored left-handed (+z forward); OpenAL's is right-handed (-z forward).
void ToAl(const Vector3& v, ALfloat out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

}  // namespace

// samples counts every channel, so it is divided by the channel count first: 44100 interleaved
// stereo values at 22050 Hz last 1 second. A clip with no valid format has length 0 instead of
// dividing by zero.
float AudioClip::length() const {
    if (sampleRate <= 0 || channels <= 0) return 0.0f;
    return static_cast<float>(samples.size()) / static_cast<float>(channels) /
           static_cast<float>(sampleRate);
}

// State of one playing sound. Ids start at 1, which lets an AudioSource keep 0 for "no voice".
struct Audio::Voice {
    int id = 0;
    AudioSource* source = nullptr;  // null for a one-shot
    const AudioClip* clip = nullptr;
    Vector3 position{0.0f};
    float volume = 1.0f;
    bool spatial = false;
    bool loop = false;
    // Counted by Advance and not read back from OpenAL, so it also runs on the silent device.
    double elapsed = 0.0;
    // Stays 0 when the voice started without a backend; the code tests it before each OpenAL
    // source call.
    ALuint alSource = 0;
};

// Owns the OpenAL objects of an open device. It exists for the sound card and the loopback device;
// a null backend_ means silent or closed.
struct Audio::Backend {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    void (*renderSamples)(ALCdevice*, ALCvoid*, ALCsizei) = nullptr;  // the loopback device's
    // Keyed by the clip's address, so an entry must be erased when that clip's samples are
    // replaced, or the old sound would keep playing.
    std::unordered_map<const AudioClip*, ALuint> buffers;

    // Contexts are current per process: several runs (tests) may each hold one.
    void Use() const {
        if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
    }
    // Uploads a clip the first time it is played and shares the buffer among all its voices. The
    // context must already be current.
    ALuint Buffer(const AudioClip& clip) {
        auto it = buffers.find(&clip);
        if (it != buffers.end()) return it->second;
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                     clip.samples.data(),
                     static_cast<ALsizei>(clip.samples.size() * sizeof(int16_t)), clip.sampleRate);
        buffers.emplace(&clip, buffer);
        return buffer;
    }
    ~Backend() {
        if (context) {
            // Buffers belong to this context, so it has to be current while they are deleted. The
            // context is then released before it is destroyed, and the device closes last.
            Use();
            for (auto& [clip, buffer] : buffers) alDeleteBuffers(1, &buffer);
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }
};

Audio::Audio(Runtime& runtime) : runtime_(runtime) {}

Audio::~Audio() {
    Close();
}

// Sources go before the backend, because OpenAL will not delete a buffer that is still attached to
// a source and the context dies with the backend. Each AudioSource gets voice_ back to 0, so none
// keeps the id of a voice that is gone.
void Audio::Close() {
    if (backend_) backend_->Use();
    for (auto& voice : voices_) {
        if (voice->alSource) alDeleteSources(1, &voice->alSource);
        if (voice->source) voice->source->voice_ = 0;
    }
    voices_.clear();
    backend_.reset();
    device_ = AudioDevice::Closed;
}

void Audio::OpenDefault() {
    Close();
    if (!platform::SoundOutputPresent()) {
        OpenSilent();
        runtime_.log.Info("Audio: no sound device; the game runs without sound");
        return;
    }
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
    if (!context) {
        // The device may open and context creation still fail; no Backend owns the device yet, so
        // it is closed by hand.
        if (device) alcCloseDevice(device);
        OpenSilent();
        runtime_.log.Info("Audio: no sound device; the game runs without sound");
        return;
    }
    backend_ = std::make_unique<Backend>();
    backend_->device = device;
    backend_->context = context;
    backend_->Use();
    // With this model and the default roll-off, gain is reference distance / distance, held at 1
    // inside the reference distance. A reference of 1 heard from 4 gives 0.25.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    device_ = AudioDevice::SoundCard;
}

void Audio::OpenSilent() {
    Close();
    device_ = AudioDevice::Silent;
}

// Close runs first, so a false return leaves the device Closed, and the next StartVoice would open
// the default one.
bool Audio::OpenLoopback(int sampleRate) {
    Close();
#if !defined(BACKSTREETS_AL_LOOPBACK)
    (void)sampleRate;
    return false;
#else
    // Extension and entry points are looked up on the null device, since they are needed to open
    // the loopback device at all.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !render) return false;
    ALCdevice* device = open(nullptr);
    if (!device) return false;
    // Plain stereo panning with no limiter, so that levels read back as they were set.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 sampleRate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 ALC_FALSE,
                                 0};
    // The attribute list is key and value pairs ended by 0. Its stereo float format must match the
    // buffer RenderLoopback hands over.
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context) {
        alcCloseDevice(device);
        return false;
    }
    backend_ = std::make_unique<Backend>();
    backend_->device = device;
    backend_->context = context;
    backend_->renderSamples = render;
    backend_->Use();
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    device_ = AudioDevice::Loopback;
    return true;
#endif
}

std::vector<float> Audio::RenderLoopback(int frames) {
    if (device_ != AudioDevice::Loopback || frames <= 0) return {};
    backend_->Use();
    // Places the listener and sources as they stand, so that a sound started this frame is
    // heard where it is.
    for (auto& voice : voices_) SyncVoice(*voice);
    // The gain is set here too, so a volume chosen before the device opened counts without waiting
    // for a frame.
    alListenerf(AL_GAIN, masterVolume_);
    // Two floats per frame, left and right: 4410 frames need 8820 values.
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    backend_->renderSamples(backend_->device, samples.data(), frames);
    return samples;
}

void Audio::EnsureOpen() {
    if (device_ == AudioDevice::Closed) OpenDefault();
}

// The value is kept even with no backend; OnAfterLateUpdate applies it once a device is open.
void Audio::SetMasterVolume(float volume) {
    masterVolume_ = Clamp01(volume);
    if (backend_) {
        backend_->Use();
        alListenerf(AL_GAIN, masterVolume_);
    }
}

std::string Audio::SoundsDirectory() const {
    return runtime_.Get<ContentLocation>().Folder("sounds").string();
}

// Looks in the cache first, then in the sounds folder, then among the generated clips. The
// returned pointer stays valid as clips_ grows, because each clip has its own allocation.
const AudioClip* Audio::GetClip(std::string_view name) {
    for (const auto& clip : clips_) {
        if (clip->name == name) return clip.get();
    }
    // Each missing clip is reported once per folder it was looked for in.
    const std::string missingKey = SoundsDirectory() + "/" + std::string(name);
    // Checked ahead of the name test and the file system, so a repeated request for a bad name
    // costs one search and logs nothing more. The folder is part of the key, so changing the
    // content root gives the name a new try.
    if (std::find(missingClips_.begin(), missingClips_.end(), missingKey) != missingClips_.end())
        return nullptr;
    auto missing = [&](const std::string& reason) -> const AudioClip* {
        missingClips_.push_back(missingKey);
        runtime_.log.Warning(reason);
        return nullptr;
    };
    if (!IsPlainClipName(name)) {
        return missing(
            fmt::format("Audio: clip name \"{}\" is not a plain name; it is not loaded", name));
    }
    auto clip = std::make_unique<AudioClip>();
    const std::string path = SoundsDirectory() + "/" + std::string(name) + ".wav";
    std::error_code ec;
    // A file takes precedence over a generated clip of the same name. If the file exists but
    // cannot be read, the clip counts as missing and the generator is not tried.
    if (std::filesystem::is_regular_file(path, ec)) {
        std::string error;
        if (!LoadWav(path, *clip, error)) return missing("Audio: " + error);
    } else if (!GenerateClip(name, *clip)) {
        return missing(fmt::format("Audio: no clip \"{}\" ({} does not exist)", name, path));
    }
    clip->name = std::string(name);
    clips_.push_back(std::move(clip));
    return clips_.back().get();
}

// A clip of the same name is overwritten in place, so pointers from GetClip stay valid and see the
// new samples. A new name is also removed from missingClips_ for the current folder.
void Audio::AddClip(AudioClip clip) {
    for (auto& existing : clips_) {
        if (existing->name == clip.name) {
            // Sounds of the old clip stop: their samples go with it.
            for (size_t i = voices_.size(); i-- > 0;) {
                // The walk goes backwards because StopVoice erases the entry, which would shift
                // unvisited ones in a forward walk.
                if (voices_[i]->clip != existing.get()) continue;
                // StopVoice leaves the source's voice_ alone, so it is cleared here.
                if (voices_[i]->source) voices_[i]->source->voice_ = 0;
                StopVoice(voices_[i]->id);
            }
            if (backend_) {
                // The buffer holds the old samples. It can go now that no voice uses it, and
                // Buffer uploads the new ones at the next play.
                if (auto it = backend_->buffers.find(existing.get());
                    it != backend_->buffers.end()) {
                    backend_->Use();
                    alDeleteBuffers(1, &it->second);
                    backend_->buffers.erase(it);
                }
            }
            *existing = std::move(clip);
            return;
        }
    }
    missingClips_.erase(std::remove(missingClips_.begin(), missingClips_.end(),
                                    SoundsDirectory() + "/" + clip.name),
                        missingClips_.end());
    clips_.push_back(std::make_unique<AudioClip>(std::move(clip)));
}

void Audio::PlayClipAtPoint(std::string_view clipName, const Vector3& position, float volume) {
    const AudioClip* clip = GetClip(clipName);
    if (!clip) return;
    // A null source marks a one-shot: it keeps the position and volume given here and ends by
    // itself in Advance.
    StartVoice(nullptr, *clip, position, volume, true, false);
}

// The caller must keep clip alive while the voice plays, and source alive until the voice is
// stopped or ends. Returns the new id, which is not 0.
int Audio::StartVoice(AudioSource* source, const AudioClip& clip, const Vector3& position,
                      float volume, bool spatial, bool loop) {
    EnsureOpen();
    std::unique_ptr<Voice> voice;
    if (spareVoices_.empty()) {
        voice = std::make_unique<Voice>();
    } else {
        // A spare still carries its old fields, including a deleted OpenAL source name, so it is
        // reset to defaults before reuse.
        voice = std::move(spareVoices_.back());
        spareVoices_.pop_back();
        *voice = Voice{};
    }
    voice->id = nextVoiceId_++;
    voice->source = source;
    voice->clip = &clip;
    voice->position = position;
    voice->volume = volume;
    // OpenAL does not position multi-channel buffers, so a stereo clip plays flat even when 3D was
    // asked for.
    voice->spatial = spatial && clip.channels == 1;
    voice->loop = loop;
    if (backend_) {
        backend_->Use();
        alGenSources(1, &voice->alSource);
        alSourcei(voice->alSource, AL_BUFFER, static_cast<ALint>(backend_->Buffer(clip)));
        alSourcei(voice->alSource, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        // Gain and position go in before playback starts; otherwise the first mixed samples would
        // use OpenAL's defaults.
        SyncVoice(*voice);
        alSourcePlay(voice->alSource);
    }
    voices_.push_back(std::move(voice));
    return voices_.back()->id;
}

Audio::Voice* Audio::FindVoice(int id) {
    for (auto& voice : voices_) {
        if (voice->id == id) return voice.get();
    }
    return nullptr;
}

const Audio::Voice* Audio::FindVoice(int id) const {
    return const_cast<Audio*>(this)->FindVoice(id);
}

// An unknown id is ignored, so stopping a voice that already ended does no harm. The caller resets
// the source's voice_.
void Audio::StopVoice(int id) {
    auto it =
        std::find_if(voices_.begin(), voices_.end(), [id](const auto& v) { return v->id == id; });
    if (it == voices_.end()) return;
    if ((*it)->alSource) {
        backend_->Use();
        alDeleteSources(1, &(*it)->alSource);
    }
    spareVoices_.push_back(std::move(*it));
    voices_.erase(it);
}

bool Audio::VoicePlaying(int id) const {
    return FindVoice(id) != nullptr;
}

double Audio::VoiceTime(int id) const {
    const Voice* voice = FindVoice(id);
    if (!voice) return 0.0;
    const double length = voice->clip->length();
    // A loop reports its place within the current pass: 5 seconds into a looping 2 second clip
    // gives 1.
    return voice->loop && length > 0.0 ? std::fmod(voice->elapsed, length) : voice->elapsed;
}

// Copies the AudioSource's current settings into the voice, then the voice into OpenAL. One-shots
// have no source and use distances of 1 and 500.
void Audio::SyncVoice(Voice& voice) {
    float gain = Clamp01(voice.volume);
    float minDistance = 1.0f, maxDistance = 500.0f;
    if (AudioSource* source = voice.source) {
        voice.volume = source->volume;
        gain = source->mute ? 0.0f : Clamp01(source->volume);
        voice.spatial = source->spatialBlend >= 0.5f && voice.clip->channels == 1;
        voice.position = source->transform().position();
        // The reference distance is kept above 0, as a zero would break the distance formula, and
        // the maximum is never below it.
        minDistance = std::max(source->minDistance, 0.0001f);
        maxDistance = std::max(source->maxDistance, minDistance);
    }
    if (!voice.alSource) return;
    ALfloat position[3];
    // A flat sound sits at the origin relative to the listener, so neither distance nor direction
    // changes it.
    ToAl(voice.spatial ? voice.position : Vector3(0.0f), position);
    alSourcef(voice.alSource, AL_GAIN, gain);
    alSourcei(voice.alSource, AL_SOURCE_RELATIVE, voice.spatial ? AL_FALSE : AL_TRUE);
    alSourcefv(voice.alSource, AL_POSITION, position);
    alSourcef(voice.alSource, AL_REFERENCE_DISTANCE, minDistance);
    alSourcef(voice.alSource, AL_MAX_DISTANCE, maxDistance);
}

// Ends voices by clock and returns them to the spare list. It deletes OpenAL sources, so the
// context must be current, which OnAfterLateUpdate sees to.
void Audio::Advance(double seconds) {
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& voice = **it;
        voice.elapsed += seconds;
        // Loops run until stopped. A clip of length 0 that does not loop ends at its first
        // Advance.
        if (voice.loop || voice.elapsed < voice.clip->length()) {
            ++it;
            continue;
        }
        if (voice.alSource) alDeleteSources(1, &voice.alSource);
        if (voice.source) voice.source->voice_ = 0;
        spareVoices_.push_back(std::move(*it));
        it = voices_.erase(it);
    }
}

void Audio::OnAfterLateUpdate() {
    if (backend_) backend_->Use();
    // Ageing comes before the backend check, so sounds also end on the silent device.
    Advance(runtime_.time.unscaledDeltaTime);
    if (!backend_) return;
    alListenerf(AL_GAIN, masterVolume_);
    if (listener_) {
        const Transform& t = listener_->transform();
        ALfloat position[3], orientation[6];
        ToAl(t.position(), position);
        // OpenAL takes orientation as six floats, forward then up, both converted like positions.
        ToAl(t.forward(), orientation);
        ToAl(t.up(), orientation + 3);
        alListenerfv(AL_POSITION, position);
        alListenerfv(AL_ORIENTATION, orientation);
    }
    for (auto& voice : voices_) SyncVoice(*voice);
}

std::vector<PlayingSound> Audio::Playing() const {
    std::vector<PlayingSound> playing;
    for (const auto& voice : voices_) {
        PlayingSound sound;
        sound.clip = voice->clip->name;
        // Reads the source directly, so a change made this frame shows before the next sync. The
        // value is not clamped.
        sound.volume = voice->source ? voice->source->volume : voice->volume;
        sound.position = voice->source ? voice->source->transform().position() : voice->position;
        sound.spatial = voice->spatial;
        sound.loop = voice->loop;
        sound.oneShot = voice->source == nullptr;
        sound.elapsed = voice->elapsed;
        playing.push_back(std::move(sound));
    }
    return playing;
}

size_t Audio::playingCount() const {
    return voices_.size();
}

}  // namespace engine
