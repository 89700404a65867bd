#pragma once
// DoneEnemyAI: a policeman's choice, every frame, between shooting (he sees the player on
// foot: he stands), chasing (he has a lead: he runs to it, and gives up after waiting there)
// and patrolling (he walks the children of "PoliceWayPoints1" in order, waiting at each).
// While the player is dead every policeman patrols.

#include <vector>

#include "engine/core/engine.h"
#include "game/characters/player_lookup.h"

namespace engine {
class NavMeshAgent;
}

namespace game {

class DoneEnemySight;
class DoneLastPlayerSighting;
class DonePlayerHealth;

class DoneEnemyAI : public engine::Behaviour {
public:
    float patrolSpeed = 2.0f;     // [Units: m/s]
    float chaseSpeed = 5.0f;      // [Units: m/s]
    float chaseWaitTime = 5.0f;   // [Units: s] at a reached sighting before giving up
    float patrolWaitTime = 1.0f;  // [Units: s] at a reached way point before moving on
    engine::Ref<engine::GameObject> patrol;
    std::vector<engine::Ref<engine::GameObject>> patrolWayPoints;
    engine::Ref<DoneEnemySight> enemySight;
    engine::Ref<engine::NavMeshAgent> nav;
    engine::Ref<engine::GameObject> player;
    engine::Ref<DonePlayerHealth> playerHealth;
    engine::Ref<DoneLastPlayerSighting> lastPlayerSighting;
    float chaseTimer = 0.0f;
    float patrolTimer = 0.0f;
    int wayPointIndex = 0;

    void Awake();
    void Update();

    // Sends the agent to the nearest of `points` (the earlier one on a tie) and makes it the
    // current way point.
    void GetClosestEnemy(const std::vector<engine::Ref<engine::GameObject>>& points);

    static void Describe(engine::TypeInfo<DoneEnemyAI>& t);

private:
    void Shooting();
    void Chasing();
    void Patrolling();
    bool PlayerAlive() const;

    PlayerLookup playerLookup_;
};

}  // namespace game
