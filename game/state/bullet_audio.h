#pragma once
// BulletAudio: a placeholder on the shot-sound template; it has no behaviour.

#include "engine/core/engine.h"

namespace game {

class BulletAudio : public engine::Behaviour {
public:
    static void Describe(engine::TypeInfo<BulletAudio>& t) { t.Name("BulletAudio"); }
};

}  // namespace game
