#pragma once
// DoneEnemyAnimation: turns a policeman's pursuit into animation. Each frame it feeds the
// locomotion parameters from the agent's wanted velocity (or, while he sees his target, stands
// him and turns him towards the player); the animation's root motion then moves the body and
// drives the agent, so the agent plans and the animation walks. When his animator says
// "Dead" he is removed 5 s later.

#include <memory>

#include "engine/core/engine.h"
#include "game/characters/player_lookup.h"

namespace engine {
class Animator;
class NavMeshAgent;
}  // namespace engine

namespace game {

class DoneAnimatorSetup;
class DonePlayerHealth;
class DoneEnemySight;

class DoneEnemyAnimation : public engine::Behaviour {
public:
    float deadZone =
        5.0f;  // [Units: degrees in the scene, radians after creation] heading tolerance
    engine::Ref<engine::GameObject> player;
    engine::Ref<DoneEnemySight> enemySight;
    engine::Ref<engine::NavMeshAgent> nav;
    engine::Ref<engine::Animator> anim;
    std::unique_ptr<DoneAnimatorSetup> animSetup;
    bool dead = false;

    DoneEnemyAnimation();
    ~DoneEnemyAnimation() override;

    void Awake();
    void Update();
    void OnAnimatorMove();
    void Dying();

    // The angle from `from` to `to` about `up`, in radians: positive when `to` lies clockwise
    // of `from` seen from above (to the right), 0 for a zero `to`.
    static float FindAngle(const engine::Vector3& from, const engine::Vector3& to,
                           const engine::Vector3& up);

    static void Describe(engine::TypeInfo<DoneEnemyAnimation>& t);

private:
    void NavAnimSetup();

    PlayerLookup playerLookup_;
    engine::Ref<DonePlayerHealth> playerHealth_;  // looked up with the player; not read here
};

}  // namespace game
