#pragma once
// Global: the class-wide record of where a street character last saw the player. Street
// characters write it; nothing reads it.

#include "engine/core/engine.h"

namespace game {

class Global : public engine::Behaviour {
public:
    struct Statics {
        engine::Vector3 lastPlayerPosition{0.0f};
    };

    static void Describe(engine::TypeInfo<Global>& t) {
        t.Name("Global");
        t.Static("lastPlayerPosition", &Statics::lastPlayerPosition);
    }
};

}  // namespace game
