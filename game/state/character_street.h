#pragma once
// CharacterStreet: a street-character marker that scenes carry; its target is not read and it
// has no behaviour.

#include "engine/core/engine.h"

namespace game {

class CharacterStreet : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> characterTarget;

    static void Describe(engine::TypeInfo<CharacterStreet>& t) {
        t.Name("CharacterStreet");
        t.Field("characterTarget", &CharacterStreet::characterTarget);
    }
};

}  // namespace game
