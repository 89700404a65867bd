/*
 * Chooses one of three behaviours for a policeman each frame and carries it out through his
 * NavMeshAgent. Awake collects his components and the way points and sends him to the nearest one.
 * Update then reads what DoneEnemySight has found out: a personal sighting equal to the shared
 * record's resetPosition means that he has no lead. Control also flows back, since a chase that is
 * given up resets both the shared record and his own sighting.
 */
#include "game/characters/done_enemy_ai.h"

#include <limits>

#include "engine/navigation/nav_mesh_agent.h"
#include "game/characters/done_enemy_sight.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/characters/done_player_health.h"
#include "game/state/game_manager.h"

namespace game {

using engine::GameObject;
using engine::Vector3;

void DoneEnemyAI::Describe(engine::TypeInfo<DoneEnemyAI>& t) {
    t.Name("DoneEnemyAI");
    t.Field("patrolSpeed", &DoneEnemyAI::patrolSpeed, {0, 100});
    t.Field("chaseSpeed", &DoneEnemyAI::chaseSpeed, {0, 100});
    t.Field("chaseWaitTime", &DoneEnemyAI::chaseWaitTime, {0, 3600});
    t.Field("patrolWaitTime", &DoneEnemyAI::patrolWaitTime, {0, 3600});
    t.Field("player", &DoneEnemyAI::player);
    t.Field("playerHealth", &DoneEnemyAI::playerHealth);
    t.Field("chaseTimer", &DoneEnemyAI::chaseTimer, {0, 3600});
    t.Field("patrolTimer", &DoneEnemyAI::patrolTimer, {0, 3600});
    t.Field("wayPointIndex", &DoneEnemyAI::wayPointIndex, {0, 1e6});
}

void DoneEnemyAI::Awake() {
    enemySight = GetComponent<DoneEnemySight>();
    nav = GetComponent<engine::NavMeshAgent>();
    const std::string& self = gameObject().name;
    playerLookup_.Find(*this, player, playerHealth,
                       "he only patrols until the player is found (looked for every second)");
    GameObject* record = runtime().FindWithTag("LastPlayerSighting");
    lastPlayerSighting = record ? record->GetComponent<DoneLastPlayerSighting>() : nullptr;
    patrol = runtime().Find("PoliceWayPoints1");
    patrolWayPoints.clear();
    if (patrol) {
        for (engine::Transform* child : patrol->transform().children())
            patrolWayPoints.emplace_back(child->gameObject());
    } else {
        // Without the way points there is no patrol: he stands where he is until he has a lead.
        log().Warning("DoneEnemyAI on '" + self +
                      "': no object named \"PoliceWayPoints1\"; he has no patrol");
    }
    // Comes last because it needs both the agent and the filled list; with no way points it
    // changes nothing.
    GetClosestEnemy(patrolWayPoints);
}

void DoneEnemyAI::GetClosestEnemy(const std::vector<engine::Ref<GameObject>>& points) {
    const Vector3 here = transform().position();
    float best = std::numeric_limits<float>::infinity();
    const GameObject* closest = nullptr;
    // The comparison is strict: with distances 8, 3 and 3, `best` goes from infinity to 8 to 3,
    // and the third point does not replace the second.
    for (const auto& point : points) {
        if (!point) continue;
        const float distance = engine::Distance(here, point->transform().position());
        if (distance < best) {
            best = distance;
            closest = point.get();
        }
    }
    if (!closest) return;
    if (nav) nav->SetDestination(closest->transform().position());
    // By name: with two points of one name the later index wins.
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i] && points[i]->name == closest->name) wayPointIndex = static_cast<int>(i);
    }
}

// A player not found yet counts as not alive, which rules out both shooting and chasing.
bool DoneEnemyAI::PlayerAlive() const {
    return playerHealth && playerHealth->health > 0.0f;
}

void DoneEnemyAI::Update() {
    playerLookup_.Refresh(*this, player, playerHealth);
    // The three behaviours use these references without checking them again, so this test must
    // stay ahead of the choice.
    if (!enemySight || !nav || !lastPlayerSighting) return;
    const auto& target = statics<GameManager>().currentTarget;
    // A target in sight under any other name falls through to the chase, because seeing it also
    // leaves a lead.
    if (enemySight->playerInSight && PlayerAlive() && target && target->name == "Player") {
        Shooting();
    } else if (!engine::ApproximatelyEqual(enemySight->personalLastSighting,
                                           lastPlayerSighting->resetPosition) &&
               PlayerAlive()) {
        Chasing();
    } else {
        Patrolling();
    }
}

void DoneEnemyAI::Shooting() {
    nav->isStopped = true;
}

void DoneEnemyAI::Chasing() {
    nav->isStopped = false;
    const Vector3 toSighting = enemySight->personalLastSighting - transform().position();
    // Compares the squared distance, so he is only sent on when the sighting is more than about
    // 1.41 m away; nearer than that the agent keeps the destination it has.
    if (glm::dot(toSighting, toSighting) > 2.0f)
        nav->SetDestination(enemySight->personalLastSighting);
    nav->speed = chaseSpeed;
    // The wait counts only while he is at the sighting. If the agent has to move on, the timer
    // starts again from 0, so the full chaseWaitTime must pass in one stay.
    if (nav->remainingDistance() < nav->stoppingDistance) {
        chaseTimer += time().deltaTime;
        if (chaseTimer >= chaseWaitTime) {
            // Giving up clears the shared record, which ends every policeman's chase of it.
            lastPlayerSighting->position = lastPlayerSighting->resetPosition;
            // Clearing his own lead as well lets the next Update leave the chase at once, without
            // waiting for DoneEnemySight to copy the change in its FixedUpdate.
            enemySight->personalLastSighting = lastPlayerSighting->resetPosition;
            chaseTimer = 0.0f;
        }
    } else {
        chaseTimer = 0.0f;
    }
}

void DoneEnemyAI::Patrolling() {
    nav->speed = patrolSpeed;
    if (engine::ApproximatelyEqual(nav->destination(), lastPlayerSighting->resetPosition) ||
        nav->remainingDistance() < nav->stoppingDistance) {
        patrolTimer += time().deltaTime;
        if (patrolTimer >= patrolWaitTime) {
            const int last = static_cast<int>(patrolWayPoints.size()) - 1;
            // Wraps round at the end: with 4 points, 2 goes to 3 and 3 goes to 0. With none,
            // `last` is -1 and the index stays at 0, which the size check below then rejects.
            wayPointIndex = wayPointIndex >= last ? 0 : wayPointIndex + 1;
            patrolTimer = 0.0f;
        }
    } else {
        patrolTimer = 0.0f;
    }
    const size_t index = static_cast<size_t>(wayPointIndex);
    if (index < patrolWayPoints.size() && patrolWayPoints[index]) {
        // Set every frame, so a new index takes effect at once and a destination left from a chase
        // is replaced.
        nav->SetDestination(patrolWayPoints[index]->transform().position());
    }
}

}  // namespace game
