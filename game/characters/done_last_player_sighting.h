#pragma once
// DoneLastPlayerSighting: the scene's one shared record of where the police last saw their
// target, with the reset position that means "no sighting", and the music cross-fade it
// drives (the record's own music fades out and the panic music in while a sighting stands).

#include "engine/core/engine.h"

namespace engine {
class AudioSource;
}

namespace game {

class DoneLastPlayerSighting : public engine::Behaviour {
public:
    engine::Vector3 position{1000.0f, 1000.0f, 1000.0f};
    engine::Vector3 resetPosition{1000.0f, 1000.0f, 1000.0f};
    float musicFadeSpeed = 1.0f;  // [Units: 1/s]
    engine::Ref<engine::AudioSource> panicAudio;

    void Awake();
    void Update();

    bool HasSighting() const { return !engine::ApproximatelyEqual(position, resetPosition); }

    static void Describe(engine::TypeInfo<DoneLastPlayerSighting>& t);
};

}  // namespace game
