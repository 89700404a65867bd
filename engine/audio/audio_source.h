#pragma once
// AudioSource: plays a clip from its object. A source with playOnAwake starts whenever it
// becomes active (a sound template that is instantiated plays at once); disabling or
// destroying it stops it. Volume, position and spatial blend are applied every frame, so
// game code may fade `volume` freely (values outside 0..1 play clamped).

#include <string>

#include "engine/core/component.h"

namespace engine {

class AudioSource : public Component {
public:
    std::string clip;     // clip name (see audio.h)
    float volume = 1.0f;  // [Limit: 0..1]
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    // 0 plays flat (2D), 1 places the sound at the object (3D); 0.5 and above count as 3D.
    float spatialBlend = 0.0f;
    float minDistance = 1.0f;    // [Units: m] full volume within this distance
    float maxDistance = 500.0f;  // [Units: m] no further fall-off beyond this

    void Play();
    void Stop();
    bool isPlaying() const;
    float time() const;  // [Units: s] into the clip

    void OnEnable();
    void OnDisable();
    void OnDestroy();

    static void Describe(TypeInfo<AudioSource>& t);

private:
    friend class Audio;
    int voice_ = 0;
};

}  // namespace engine
