#pragma once
// PlayerLookup: how a policeman finds the player character (the object named "Player") and
// its health. A policeman may be spawned while the player is parked out of sight at the wheel
// (inactive after an offer, so no lookup finds him): he looks again, at most once a second of
// game time, until he has both, and so hunts the player as soon as he is back on his feet.
// The warning that the player is missing is written once per policeman and component.

#include "engine/core/engine.h"

namespace game {

class DonePlayerHealth;

class PlayerLookup {
public:
    static constexpr double kRetrySeconds = 1.0;  // [Units: s of game time]

    // Looks the player up now; when he is not found, warns once with `consequence` (none
    // when it is null: another component of the policeman tells it).
    void Find(const engine::Component& owner, engine::Ref<engine::GameObject>& player,
              engine::Ref<DonePlayerHealth>& health, const char* consequence);
    // True when the player and his health are known; when either is missing, looks again if
    // a second of game time has passed since the last look.
    bool Refresh(const engine::Component& owner, engine::Ref<engine::GameObject>& player,
                 engine::Ref<DonePlayerHealth>& health);

private:
    void Look(const engine::Component& owner, engine::Ref<engine::GameObject>& player,
              engine::Ref<DonePlayerHealth>& health);
    double lastLook_ = 0.0;
    bool warned_ = false;
};

}  // namespace game
