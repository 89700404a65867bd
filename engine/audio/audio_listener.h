#pragma once
// AudioListener: the ears of the scene, usually on the main camera; sounds are heard from
// its position and facing. The master volume belongs to the run (the Audio service), as
// adverts mute and restore it from any scene.

#include "engine/core/component.h"

namespace engine {

class Runtime;

class AudioListener : public Component {
public:
    static float volume(Runtime& runtime);
    static void SetVolume(Runtime& runtime, float volume);  // clamped to 0..1

    void OnEnable();
    void OnDisable();

    static void Describe(TypeInfo<AudioListener>& t);
};

}  // namespace engine
