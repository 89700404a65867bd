#pragma once
// Bullet: a projectile that removes itself, at once when it touches anything, else 10 seconds
// of game time after it starts.

#include "engine/core/engine.h"

namespace game {

class Bullet : public engine::Behaviour {
public:
    static constexpr float kLifetime = 10.0f;  // [Units: s] of game time

    void Start();
    void OnCollisionEnter(engine::Collision& collision);

    static void Describe(engine::TypeInfo<Bullet>& t);

private:
    void Destroy();
};

}  // namespace game
