#pragma once
// A street character: a pedestrian, an enemy soldier or a sniper. Its root object is tagged
// "Public" or "Enemy"; the player's shot finds it there.
//
// The player's shot marks the character it hits by writing two fields, and the character
// acts on them in its own steps:
//   hitPoint  the name of the body-part object whose collider the shot hit ("head", ...)
//   death     true once a shot has hit; it starts the death sequence
// A later shot may write them again; what a character that is already dying does with that
// is its own business.

#include <string>

#include "engine/core/component.h"

namespace game {

class PublicCharacter : public engine::Behaviour {
public:
    std::string hitPoint;
    bool death = false;

    static void Describe(engine::TypeInfo<PublicCharacter>& t);
};

}  // namespace game
