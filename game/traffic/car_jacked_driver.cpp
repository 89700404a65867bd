/*
 * Takes a driver put out of his car to a goal and then hands him to PublicCharacter. Start either
 * hands over at once or disables that component and sends the agent running; LateUpdate then
 * watches for arrival or death. The two components must not steer the same agent together, so the
 * handover is what enables PublicCharacter again.
 */
#include "game/traffic/car_jacked_driver.h"

#include "engine/animation/animator.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "game/characters/public_character.h"

namespace game {

void CarJackedDriver::Describe(engine::TypeInfo<CarJackedDriver>& t) {
    t.Name("CarJackedDriver");
    t.Field("flee", &CarJackedDriver::flee);
    t.Field("goal", &CarJackedDriver::goal, {-1e6, 1e6});
    t.Field("fleeSpeed", &CarJackedDriver::fleeSpeed, {0.1, 20});
    t.Check([](const CarJackedDriver& d) -> std::string {
        return d.fleeSpeed > 0.0f ? "" : "fleeSpeed must be above 0";
    });
}

void CarJackedDriver::Start() {
    auto* character = GetComponent<PublicCharacter>();
    auto* agent = GetComponent<engine::NavMeshAgent>();
    if (!flee || !agent || !character) {
        BecomeStreetCharacter();
        return;
    }
    // Running: the street character's own patrol (a walk) waits until it is there.
    character->SetEnabled(false);
    agent->speed = fleeSpeed;
    agent->SetDestination(goal);
    running_ = true;
}

void CarJackedDriver::LateUpdate() {
    if (!running_) return;
    auto* character = GetComponent<PublicCharacter>();
    auto* agent = GetComponent<engine::NavMeshAgent>();
    if (!character || !agent) return;
    if (auto* animator = GetComponent<engine::Animator>())
        animator->SetFloat("Forward", glm::length(agent->velocity()));
    // While the path is pending the remaining distance is not taken as arrival.
    const bool there = !agent->pathPending() && agent->remainingDistance() < 1.0f;
    // On death PublicCharacter is enabled again too, so that it can deal with it.
    if (character->death || there) BecomeStreetCharacter();
}

void CarJackedDriver::BecomeStreetCharacter() {
    // Cleared first, so LateUpdate does nothing more and only one goal object is made.
    running_ = false;
    auto* character = GetComponent<PublicCharacter>();
    if (!character) return;
    // One patrol point, the goal: it walks there and stays about it.
    engine::GameObject& point = runtime().CreateObject("CarJackedDriverGoal");
    point.transform().SetPosition(goal);
    character->points = {engine::Ref<engine::GameObject>(&point)};
    character->SetEnabled(true);
}

}  // namespace game
