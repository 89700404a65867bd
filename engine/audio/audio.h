#pragma once
// Audio: the sound device, clips, the master (listener) volume and every playing sound.
//
// The device opens on first use: the sound card when there is one, otherwise a silent
// device (one log line) on which sounds still start, play for their length and end, so the
// game runs the same anywhere. Tests open a loopback device instead and read back the
// mixed samples. Sounds play in real (unscaled) time.
//
// Clips are found by name: content/sounds/<name>.wav (PCM, 8 or 16 bit, mono or stereo),
// else one of the built-in generated clips: "gunshot", "waypoint", "death", "siren", "car_horn",
// "city_music", "panic_music". Clip names are plain names (letters, digits, '_', '-',
// ' ', '.'); anything that could leave the sounds folder is refused.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/service.h"

namespace engine {

class AudioListener;
class AudioSource;
class Runtime;

struct AudioClip {
    std::string name;
    int sampleRate = 22050;        // [Units: Hz]
    int channels = 1;              // 1 or 2; only mono clips are placed in 3D
    std::vector<int16_t> samples;  // interleaved
    float length() const;          // [Units: s]
};

// Reads a WAV file; on failure returns false and sets `error` to "<path>: <reason>".
bool LoadWav(const std::string& path, AudioClip& clip, std::string& error);
// Builds one of the built-in clips; false for an unknown name.
bool GenerateClip(std::string_view name, AudioClip& clip);

// One sound that is playing, for tests and reports.
struct PlayingSound {
    std::string clip;
    float volume = 1.0f;     // the source's volume (before the master volume)
    Vector3 position{0.0f};  // world position (spatial sounds)
    bool spatial = false;
    bool loop = false;
    bool oneShot = false;  // from PlayClipAtPoint
    double elapsed = 0.0;  // [Units: s]
};

enum class AudioDevice { Closed, SoundCard, Silent, Loopback };

class Audio : public Service {
public:
    explicit Audio(Runtime& runtime);
    ~Audio() override;
    void OnAfterLateUpdate() override;  // advances sounds; places them and the listener

    // Device. Opening again closes what was open (and stops every sound).
    AudioDevice device() const { return device_; }
    void OpenDefault();  // the sound card, else silent with one log line
    void OpenSilent();
    bool OpenLoopback(int sampleRate = 44100);  // false (and stays closed) without support
    // Mixes `frames` stereo frames on the loopback device (interleaved float samples); empty
    // on any other device.
    std::vector<float> RenderLoopback(int frames);

    // The listener's master volume, 0..1; every sound is scaled by it.
    float masterVolume() const { return masterVolume_; }
    void SetMasterVolume(float volume);

    // Clips by name; null (and one warning) when a clip cannot be found or read.
    const AudioClip* GetClip(std::string_view name);
    void AddClip(AudioClip clip);  // replaces a clip of the same name
    // Clips are read from <content root>/sounds/<name>.wav (engine/core/content_location.h).

    // A clip played once at a world position, not tied to any object.
    void PlayClipAtPoint(std::string_view clip, const Vector3& position, float volume = 1.0f);

    std::vector<PlayingSound> Playing() const;
    size_t playingCount() const;

private:
    std::string SoundsDirectory() const;  // <content root>/sounds
    friend class AudioSource;
    friend class AudioListener;
    struct Voice;
    struct Backend;

    void EnsureOpen();
    void Close();
    // Voices: AudioSources own one while playing; one-shots own themselves.
    int StartVoice(AudioSource* source, const AudioClip& clip, const Vector3& position,
                   float volume, bool spatial, bool loop);
    void StopVoice(int id);
    bool VoicePlaying(int id) const;
    double VoiceTime(int id) const;
    Voice* FindVoice(int id);
    const Voice* FindVoice(int id) const;
    void SyncVoice(Voice& voice);
    void Advance(double seconds);
    void SetListener(AudioListener* listener) { listener_ = listener; }
    void ClearListener(AudioListener* listener) {
        if (listener_ == listener) listener_ = nullptr;
    }

    Runtime& runtime_;
    AudioDevice device_ = AudioDevice::Closed;
    std::unique_ptr<Backend> backend_;
    float masterVolume_ = 1.0f;
    std::vector<std::unique_ptr<AudioClip>> clips_;
    std::vector<std::string> missingClips_;
    std::vector<std::unique_ptr<Voice>> voices_;
    // Voices that ended, kept for the next to start (a shot's sound every tenth of a second).
    std::vector<std::unique_ptr<Voice>> spareVoices_;
    int nextVoiceId_ = 1;
    AudioListener* listener_ = nullptr;
};

}  // namespace engine
