#pragma once
// CarJackedDriver: a traffic car's driver after the player has taken the car. Put beside the
// street character's own PublicCharacter on the person who got out: it walks to `goal` at the
// street characters' pace and from there on patrols it as any of them would. When the player
// was aiming, it runs there first, and only then becomes an ordinary street character; shot on
// the way, it dies as one.

#include "engine/core/engine.h"

namespace game {

class CarJackedDriver : public engine::Behaviour {
public:
    bool flee = false;           // run to the goal before walking
    engine::Vector3 goal{0.0f};  // where it goes: the pavement, away from the car
    float fleeSpeed = 4.0f;      // [Units: m/s] [Limit: > 0]

    void Start();
    void LateUpdate();

    static void Describe(engine::TypeInfo<CarJackedDriver>& t);

private:
    void BecomeStreetCharacter();
    bool running_ = false;
};

}  // namespace game
