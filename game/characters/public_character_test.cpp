/*
 * Drives characters through a real runtime, frame by frame, and checks what can be seen from
 * outside: flags, log lines, agent and animator values, and counts of spawned clones. The fixture
 * supplies the ground, a player and a builder for each kind of character; a test then places the
 * player or marks a death and steps time. Settings made before the first step matter, because a
 * character looks up its player, weapon and route when it starts. The last test stands apart: it
 * loads scene text and checks which sight ranges are refused.
 */
#include "game/characters/public_character.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"
#include "game/characters/done_player_health.h"
#include "game/register.h"
#include "game/state/global.h"

namespace game {
namespace {

using engine::Animator;
using engine::GameObject;
using engine::Vector3;

// Declares every parameter that the character sets, including "Dead", which is written only where
// the graph has it. The single state has no transitions, so the tests read parameters, not poses.
constexpr const char* kStreetGraph = R"({
  "parameters": [{"name": "Forward", "type": "float"}, {"name": "DeathHeadShot", "type": "bool"},
                 {"name": "ShoulderHitRight", "type": "bool"}, {"name": "DeathShoulderShot", "type": "bool"},
                 {"name": "DeathChestShot", "type": "bool"}, {"name": "Dead", "type": "bool"}],
  "layers": [{"name": "Base Layer", "states": [{"name": "Idle"}]}]
})";

enum class Kind { Pedestrian, Soldier, Sniper };

// Open ground 80 m across with its navmesh, the player standing 8 m north of the origin, and
// street characters built on it with a sight range of 10 m.
class PublicCharacterTest : public engine::testing::RuntimeFixture {
protected:
    // Built by a member initializer, so the player exists before SetUp and before any character
    // looks for its tag.
    GameObject& player = MakePlayer();

    // The navmesh is built here, before a test adds any agent that needs it.
    void SetUp() override {
        engine::NavGeometry ground;
        ground.AddGround(0.0f, 0.0f, 0.0f, 80.0f, 80.0f);
        runtime.Get<engine::Navigation>().Build(ground);
        money = &runtime.CreateTemplateObject("Money");
        tracer = &runtime.CreateTemplateObject("BulletLine");
    }

    GameObject& MakePlayer() {
        GameObject& p = Object("Player");
        p.tag = "Player";
        p.transform().SetPosition({0, 0, 8});
        auto& body = p.AddComponent<engine::Rigidbody>();
        // Without gravity and rotation the player stays exactly where PlacePlayer puts it, as the
        // ground here is only a navmesh.
        body.useGravity = false;
        body.freezeRotation = true;
        auto& capsule = p.AddComponent<engine::CapsuleCollider>();
        // Centre 0.9 and height 1.8 make the capsule span heights 0 to 1.8, so a sight ray cast
        // one unit up can meet it.
        capsule.center = {0, 0.9f, 0};
        capsule.radius = 0.3f;
        capsule.height = 1.8f;
        // Present so that a test can show that the soldiers' shots leave the health at 100.
        p.AddComponent<DonePlayerHealth>();
        return p;
    }

    GameObject& Point(Vector3 at) {
        GameObject& point = Object("Point");
        point.transform().SetPosition(at);
        return point;
    }

    // Returns with all fields filled and no frame stepped, so a test can still change the setup
    // before Start reads it. With an empty route GotoNextPoint returns at once and the character
    // stands facing +z.
    PublicCharacter& Character(Kind kind, Vector3 at, const std::vector<Vector3>& route = {}) {
        GameObject& c = Object(kind == Kind::Pedestrian ? "Walker" : "Guard");
        c.tag = kind == Kind::Pedestrian ? "Public" : "Enemy";
        c.transform().SetPosition(at);
        c.AddComponent<engine::Rigidbody>().isKinematic = true;
        auto& sight = c.AddComponent<engine::SphereCollider>();
        sight.isTrigger = true;
        sight.radius = 10.0f;
        c.AddComponent<engine::NavMeshAgent>();
        auto parsed = engine::AnimatorController::Parse(kStreetGraph, "street.json", "street");
        c.AddComponent<Animator>().SetController(parsed.controller);
        auto& person = c.AddComponent<PublicCharacter>();
        person.enemySoldier = kind == Kind::Soldier;
        person.enemySniper = kind == Kind::Sniper;

        GameObject& muzzle = Object("Muzzle");
        muzzle.transform().SetParent(&c.transform(), false);
        muzzle.transform().SetLocalPosition({0.2f, 1.3f, 0.6f});
        GameObject& weapon = Object("Weapon");
        weapon.transform().SetParent(&c.transform(), false);
        weapon.transform().SetLocalPosition({0.2f, 1.3f, 0.3f});
        // The weapon starts kinematic with its collider off, the reverse of what DropWeapon
        // leaves, so both the drop and the return to the hand can be seen in these two values.
        weapon.AddComponent<engine::Rigidbody>().isKinematic = true;
        weapon.AddComponent<engine::BoxCollider>().SetEnabled(false);
        person.weapon = weapon;
        person.bulletSpawnPoint = muzzle;
        person.cartridgeSpawnPoint = muzzle;
        // Only the money and the tracer get templates, because these are the clones that the tests
        // count.
        person.moneyPrefab = *money;
        person.bulletLinePrefab = *tracer;
        for (const Vector3& p : route) person.points.emplace_back(Point(p));
        return person;
    }

    // Puts the player `distance` m from the origin, `degrees` off the character's forward axis.
    void PlacePlayer(float degrees, float distance = 8.0f) {
        const double radians = degrees * 3.14159265358979323846 / 180.0;
        // Zero degrees lies on +z and positive angles turn towards +x: 90 degrees at 8 m gives
        // about (8, 0, 0).
        player.transform().SetPosition({static_cast<float>(distance * std::sin(radians)), 0.0f,
                                        static_cast<float>(distance * std::cos(radians))});
    }

    size_t Count(const std::string& name) const {
        size_t n = 0;
        for (const auto& object : runtime.objects()) {
            // What waits in a pool is not in the game.
            if (object->name == name && !object->isTemplate() && !object->destroyRequested() &&
                !object->inPool())
                ++n;
        }
        return n;
    }
    static engine::NavMeshAgent& AgentOf(PublicCharacter& c) {
        return *c.GetComponent<engine::NavMeshAgent>();
    }
    static Animator& AnimOf(PublicCharacter& c) { return *c.GetComponent<Animator>(); }

    GameObject* money = nullptr;
    GameObject* tracer = nullptr;
};

TEST_F(PublicCharacterTest, TheViewConeEndsJustShortOfHalfItsWidth) {
    struct Case {
        float degrees;
        bool seen;
    };
    // Half of the default 110 degrees is 55, and the limit itself is outside. Both signs are tried
    // because the cone is symmetric, and 150 is behind the character.
    const Case cases[] = {{0.0f, true},   {54.9f, true},   {55.0f, false},
                          {-54.9f, true}, {-55.0f, false}, {150.0f, false}};
    // A pedestrian with nowhere to go stands still, facing +z, whatever it sees.
    PublicCharacter& walker = Character(Kind::Pedestrian, {0, 0, 0});
    // Its own arm is in the way of its eyes: it is looked past, not reported.
    GameObject& arm = Object("Arm");
    arm.transform().SetParent(&walker.transform(), false);
    // The arm sits at the height of the ray, its near face 0.3 m ahead, so at 0 degrees the first
    // hit is the arm and the ray has to go on past it to reach the player.
    arm.transform().SetLocalPosition({0, 1, 0.4f});
    arm.AddComponent<engine::BoxCollider>().size = {0.2f, 0.2f, 0.2f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Each row may look only at its own log lines; a hit logged by an earlier row would spoil
        // the negative checks.
        runtime.log.Clear();
        PlacePlayer(c.degrees);
        StepFrames(4);
        // True in every row, as 8 m is inside the 10 m volume; only the sight flag depends on the
        // angle.
        EXPECT_TRUE(walker.playerInRange);
        EXPECT_EQ(walker.playerInSight, c.seen);
        EXPECT_EQ(Logged("Sight Ray Hit: Player"), c.seen);
        EXPECT_FALSE(Logged("Sight Ray Hit: Arm"));
        EXPECT_TRUE(Logged("Player In Range"));
        if (c.seen) {
            EXPECT_EQ(runtime.statics<Global>().lastPlayerPosition, player.transform().position());
        }
    }
}

TEST_F(PublicCharacterTest, AWallHidesThePlayerAndTheCharacterKeepsPatrolling) {
    GameObject& wall = Object("Wall");
    // The wall covers heights -0.5 to 2.5 and 3 m to either side, halfway to the player, so it
    // stops a ray cast at height 1.
    wall.transform().SetPosition({0, 1, 4});
    wall.AddComponent<engine::BoxCollider>().size = {6, 3, 0.3f};
    // Both points lie behind the guard, so a falling z shows that he patrols instead of chasing
    // the player at +z.
    PublicCharacter& guard = Character(Kind::Soldier, {0, 0, 0}, {{-10, 0, -10}, {10, 0, -10}});
    StepSeconds(1.0f);
    EXPECT_TRUE(guard.playerInRange);
    EXPECT_FALSE(guard.playerInSight);
    EXPECT_TRUE(Logged("Sight Ray Hit: Wall"));
    EXPECT_FLOAT_EQ(AgentOf(guard).speed, PublicCharacter::kPatrolSpeed);
    EXPECT_FLOAT_EQ(AnimOf(guard).GetFloat("Forward"), PublicCharacter::kPatrolSpeed);
    EXPECT_LT(guard.transform().position().z, -0.2f) << "walking to its first point";
    EXPECT_EQ(Count("BulletLine(Clone)"), 0u);
}

TEST_F(PublicCharacterTest, ASinglePatrolPointIsReturnedToWheneverTheCharacterStraysFromIt) {
    // At 30 m the player is outside the 10 m volume, so sight cannot interrupt the patrol.
    PlacePlayer(0, 30);  // out of sight range
    PublicCharacter& walker = Character(Kind::Pedestrian, {-3, 0, 0}, {{0, 0, 0}});
    // The 3 m walk takes about 7.5 s at 0.4 m/s, which leaves time to arrive.
    StepSeconds(10.0f);
    // With one point the index wraps straight back, (0 + 1) % 1 = 0, so the same point is set
    // again and again.
    EXPECT_EQ(walker.destPoint(), 0);
    EXPECT_LT(glm::distance(walker.transform().position(), Vector3(0, 0, 0)), 0.5f);
    // About 2.8 m from the point, well beyond the 0.5 m arrival distance; 8 s at 0.4 m/s covers
    // 3.2 m.
    AgentOf(walker).Warp({-2, 0, 2});
    StepSeconds(8.0f);
    EXPECT_EQ(walker.destPoint(), 0);
    EXPECT_LT(glm::distance(walker.transform().position(), Vector3(0, 0, 0)), 0.5f);
}

TEST_F(PublicCharacterTest, RemovedPatrolPointsArePassedOverWithOneWarning) {
    PlacePlayer(0, 30);
    PublicCharacter& walker =
        Character(Kind::Pedestrian, {0, 0, 0}, {{1, 0, 0}, {3, 0, 0}, {1, 0, 2}});
    // Removed before the first step, so the character meets the gap on its first trip round the
    // loop.
    runtime.Destroy(*walker.points[1]);
    StepSeconds(16.0f);  // round the loop more than once
    EXPECT_EQ(LogCount("patrol point 1 is missing"), 1u);
    // The two remaining points have x = 1 and the lost one x = 3, so a path corner at x = 2 or
    // more would mean it was still a target.
    for (const Vector3& p : AgentOf(walker).pathCorners())
        EXPECT_LT(p.x, 2.0f) << "never heads for the lost point";

    // With every point gone it stands.
    runtime.Destroy(*walker.points[0]);
    runtime.Destroy(*walker.points[2]);
    StepFrames(1);
    // Called directly to show that the search ends after one pass when every point is missing. The
    // warning for point 0 comes once, however often the loop meets it.
    walker.GotoNextPoint();
    EXPECT_EQ(LogCount("patrol point 0 is missing"), 1u);
}

TEST_F(PublicCharacterTest, WithNobodyTaggedPlayerTheCharacterStillPatrols) {
    // Has to happen before the first step, because the character looks for the tag only once, when
    // it starts.
    player.tag = "Untagged";
    PublicCharacter& walker = Character(Kind::Soldier, {0, 0, 0}, {{0, 0, -8}});
    StepSeconds(2.0f);
    EXPECT_TRUE(Logged("nothing is tagged Player"));
    EXPECT_FALSE(walker.player);
    EXPECT_FALSE(walker.playerInRange);
    // Two seconds at 0.4 m/s is about 0.8 m, so 0.5 m leaves a margin for getting under way.
    EXPECT_LT(walker.transform().position().z, -0.5f);
}

TEST_F(PublicCharacterTest, TheBodyPartHitPicksTheDeathAndItsDelays) {
    struct Case {
        const char* hitPoint;
        const char* trueBools;  // set true, in a space-separated list
        bool shoulderHitRight;
        float dropAfter;
        float freezeAfter;
    };
    // "Head" with a capital and the empty name both expect the chest row, which pins down the
    // exact comparison and the fallback.
    const Case cases[] = {
        {"head", "DeathHeadShot", false, 0.5f, 3.0f},
        {"rShldr", "DeathShoulderShot", true, 0.2f, 3.0f},
        {"lShldr", "DeathShoulderShot", false, 0.2f, 3.0f},
        {"Head", "DeathChestShot", false, 2.6f, 3.35f},
        {"", "DeathChestShot", false, 2.6f, 3.35f},
    };
    PlacePlayer(0, 30);
    float x = -30.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hitPoint);
        // The victims stand 8 m apart, at x = -22, -14, -6, 2 and 10, and stay in the scene, which
        // is why the money is counted against the number before each death.
        PublicCharacter& victim = Character(Kind::Soldier, {x += 8.0f, 0, 0});
        // Lets the victim start before it is shot, so that the death is the only change the next
        // frame brings.
        StepFrames(2);
        const size_t moneyBefore = Count("Money(Clone)");
        victim.hitPoint = c.hitPoint;
        victim.death = true;
        const Vector3 muzzle = victim.bulletSpawnPoint->transform().position();
        StepFrames(1);
        // The frame just stepped ran BeginDeath, so both delays are measured from this time.
        const double died = runtime.time.time;
        EXPECT_TRUE(victim.dying());
        EXPECT_FALSE(victim.patrolling());
        EXPECT_FALSE(AgentOf(victim).enabled());
        ASSERT_EQ(Count("Money(Clone)"), moneyBefore + 1);
        EXPECT_EQ(victim.moneyClone->transform().position(), muzzle);
        Animator& anim = AnimOf(victim);
        for (const char* name : {"DeathHeadShot", "DeathShoulderShot", "DeathChestShot"}) {
            // All three bools are checked, so a death that also set another one would fail.
            EXPECT_EQ(anim.GetBool(name), std::string(c.trueBools) == name) << name;
        }
        EXPECT_EQ(anim.GetBool("ShoulderHitRight"), c.shoulderHitRight);
        EXPECT_TRUE(anim.GetBool("Dead")) << "a graph that has it learns the character is down";

        GameObject& weapon = *victim.weapon;
        auto stepUntil = [&](double t) {
            while (runtime.time.time < died + t) StepFrames(1);
        };
        // Each delay is bracketed by 0.05 s on both sides: for a head shot the weapon must still
        // be held at 0.45 s and be free by 0.55 s.
        stepUntil(c.dropAfter - 0.05);
        EXPECT_EQ(weapon.transform().parent(), &victim.transform());
        stepUntil(c.dropAfter + 0.05);
        EXPECT_EQ(weapon.transform().parent(), nullptr);
        EXPECT_FALSE(weapon.GetComponent<engine::Rigidbody>()->isKinematic);
        EXPECT_TRUE(weapon.GetComponent<engine::BoxCollider>()->enabled());
        stepUntil(c.freezeAfter - 0.05);
        EXPECT_TRUE(anim.enabled());
        stepUntil(c.freezeAfter + 0.05);
        EXPECT_FALSE(anim.enabled());
        // The freeze only stops the animator; the agent has been off since the death began and
        // must stay off.
        EXPECT_FALSE(AgentOf(victim).enabled());
    }
}

TEST_F(PublicCharacterTest, AShotAtADyingCharacterDropsNoSecondMoneyAndStartsNoSecondDeath) {
    PlacePlayer(0, 30);
    PublicCharacter& victim = Character(Kind::Pedestrian, {0, 0, 0});
    StepFrames(2);
    victim.hitPoint = "head";
    victim.death = true;
    // One second is past the head shot's weapon drop at 0.5 s but before the freeze at 3.0 s, so
    // the second shot lands in the middle of the dying.
    StepSeconds(1.0f);
    victim.hitPoint = "rShldr";
    victim.death = true;
    StepSeconds(3.0f);
    EXPECT_EQ(Count("Money(Clone)"), 1u);
    // The field does take the new name, but BeginDeath read it once and is not run again, so the
    // animator keeps the head death.
    EXPECT_EQ(victim.hitPoint, "rShldr");
    EXPECT_TRUE(AnimOf(victim).GetBool("DeathHeadShot"));
    EXPECT_FALSE(AnimOf(victim).GetBool("DeathShoulderShot"));
}

// A soldier shot dead and brought back to his post (a story mission re-arming its guards):
// alive where he started, patrolling from his first point, rifle in hand, animator at its
// defaults; a pending drop of the weapon or freeze does not come; and he can be shot again.
TEST_F(PublicCharacterTest, ASoldierBackAtHisPostIsAliveAndPatrollingAndCanDieAgain) {
    PlacePlayer(0, 30);
    PublicCharacter& guard = Character(Kind::Soldier, {2, 0, 3}, {{2, 0, -6}, {10, 0, -6}});
    // Taken at the post before the guard walks, so it can be compared with the weapon's world
    // position after the return.
    const Vector3 weaponAt = guard.weapon->transform().position();
    StepSeconds(1.0f);
    guard.hitPoint = "head";
    guard.death = true;
    StepSeconds(4.0f);  // the weapon has dropped and the body frozen
    ASSERT_FALSE(AnimOf(guard).enabled());
    ASSERT_EQ(guard.weapon->transform().parent(), nullptr);
    guard.hitPoint = "chest";  // a second shot, its death starting at once
    // No frame runs between this mark and the return, so ReturnToPost must also clear a death that
    // has not been acted on; otherwise the next late step would kill the guard again.
    guard.death = true;
    guard.ReturnToPost();
    guard.ReturnToPost();  // twice changes nothing
    EXPECT_FALSE(guard.death);
    EXPECT_FALSE(guard.dying());
    EXPECT_TRUE(guard.patrolling());
    EXPECT_LT(glm::distance(guard.transform().position(), Vector3(2, 0, 3)), 0.01f);
    EXPECT_EQ(guard.weapon->transform().parent(), &guard.transform());
    EXPECT_LT(glm::distance(guard.weapon->transform().position(), weaponAt), 0.01f);
    EXPECT_TRUE(guard.weapon->GetComponent<engine::Rigidbody>()->isKinematic);
    EXPECT_FALSE(guard.weapon->GetComponent<engine::BoxCollider>()->enabled());
    EXPECT_TRUE(AnimOf(guard).enabled());
    EXPECT_FALSE(AnimOf(guard).GetBool("Dead"));
    EXPECT_FALSE(AnimOf(guard).GetBool("DeathHeadShot"));
    EXPECT_TRUE(AgentOf(guard).enabled());
    // Also covers the second call: had it not reset the index, it would have gone on to the second
    // point, (10, 0, -6).
    EXPECT_EQ(AgentOf(guard).destination(), Vector3(2, 0, -6));
    StepSeconds(4.0f);
    EXPECT_EQ(guard.weapon->transform().parent(), &guard.transform()) << "no late drop";
    EXPECT_TRUE(AnimOf(guard).enabled()) << "no late freeze";
    // Four seconds at 0.4 m/s take him from z = 3 to about 1.4, clear of the 2.5 limit.
    EXPECT_LT(guard.transform().position().z, 2.5f) << "he walks his patrol";
    EXPECT_EQ(Count("Money(Clone)"), 1u) << "the dropped money stays; no new one";

    guard.hitPoint = "head";
    guard.death = true;
    StepFrames(1);
    EXPECT_TRUE(guard.dying());
    EXPECT_TRUE(AnimOf(guard).GetBool("Dead"));
    // The first pickup is still lying there, so a full second death brings the count to two.
    EXPECT_EQ(Count("Money(Clone)"), 2u);
}

TEST_F(PublicCharacterTest,
       SeeingThePlayerASoldierFiresEveryFifthOfASecondASniperWatchesAPedestrianWaits) {
    struct Case {
        Kind kind;
        float speed;  // the agent's speed while the player is in sight
        bool fires;
        bool headsForPlayer;  // the agent's destination becomes the player's position
    };
    // The sniper's destination follows the player although his speed is 0. The pedestrian's 0.4 is
    // left over from patrolling before it saw the player, since its reaction changes neither speed
    // nor destination.
    const Case cases[] = {{Kind::Soldier, 0.5f, true, true},
                          {Kind::Sniper, 0.0f, false, true},
                          {Kind::Pedestrian, 0.4f, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        runtime.log.Clear();
        PublicCharacter& guard = Character(c.kind, {0, 0, 0}, {{0, 0, -6}});
        StepFrames(6);
        ASSERT_TRUE(guard.playerInSight);
        std::vector<double> shots;
        // Shots fired during the six frames above are already counted here, so only later ones are
        // timed.
        size_t seen = Count("BulletLine(Clone)");
        for (int frame = 0; frame < 120; ++frame) {
            StepFrames(1);
            for (size_t n = Count("BulletLine(Clone)"); seen < n; ++seen)
                shots.push_back(runtime.time.time);
        }
        EXPECT_FLOAT_EQ(AgentOf(guard).speed, c.speed);
        EXPECT_FLOAT_EQ(AnimOf(guard).GetFloat("Forward"), c.speed);
        const float toPlayer =
            glm::distance(AgentOf(guard).destination(), player.transform().position());
        EXPECT_EQ(toPlayer < 0.5f, c.headsForPlayer);
        if (c.fires) {
            EXPECT_GE(shots.size(), 9u);
            // A gap may be longer than 0.2 s, as a shot waits for the next frame, but never
            // shorter; 1e-4 allows for rounding.
            for (size_t i = 1; i < shots.size(); ++i)
                EXPECT_GE(shots[i] - shots[i - 1], 0.2 - 1e-4);
        } else {
            EXPECT_TRUE(shots.empty());
        }
        EXPECT_FLOAT_EQ(player.GetComponent<DonePlayerHealth>()->health, 100.0f);
        // Every kind is built at the origin, so the previous one must be gone before the next one
        // looks for the player.
        runtime.Destroy(guard.gameObject());
        StepFrames(1);
    }
}

TEST_F(PublicCharacterTest, LeavingTheVolumeInSightReturnsToPatrolOnTheNextFrame) {
    PublicCharacter& guard = Character(Kind::Soldier, {0, 0, 0}, {{0, 0, -6}});
    StepFrames(10, 0.02f);
    // The chase must really have begun, or the patrol speed checked after the player leaves would
    // prove nothing.
    ASSERT_TRUE(guard.playerInSight);
    ASSERT_FLOAT_EQ(AgentOf(guard).speed, PublicCharacter::kSoldierChaseSpeed);
    // Moves the player from 8 m to 25 m, out of the 10 m volume in one jump; a single frame must
    // then be enough to clear the range flag and restore the patrol speed.
    PlacePlayer(0, 25);
    StepFrames(1, 0.02f);
    EXPECT_FALSE(guard.playerInRange);
    EXPECT_TRUE(guard.playerInSight) << "kept, but no longer enough";
    EXPECT_FLOAT_EQ(AgentOf(guard).speed, PublicCharacter::kPatrolSpeed);
    EXPECT_FLOAT_EQ(AnimOf(guard).GetFloat("Forward"), PublicCharacter::kPatrolSpeed);
}

// Uses no fixture: each row creates its own runtime and only prepares the scene text, so no
// character is ever stepped.
TEST(PublicCharacterLoadTest, ASightRangeNotAboveZeroIsRefusedAtLoad) {
    struct Case {
        const char* radius;
        const char* refusal;  // null: accepted
    };
    // Two different checks are expected to answer. Zero lies within the collider's own range of 0
    // to 1000 and is refused only because a PublicCharacter sits beside it, while -2 already fails
    // that range.
    const Case cases[] = {
        {"0",
         "/objects/0/components/0/radius: SphereCollider.radius: the sight range must be above 0"},
        {"-2", "radius: -2 is out of range: radius takes 0 to 1000"},
        {"12", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        RegisterGameComponents(rt.Get<engine::ComponentRegistry>());
        std::string error;
        const std::string scene =
            std::string(R"({"objects": [{"name": "Walker", "tag": "Public", "components": [
            {"type": "SphereCollider", "isTrigger": true, "radius": )") +
            c.radius + R"(}, {"type": "PublicCharacter"}]}]})";
        EXPECT_EQ(
            rt.Get<engine::Assets>().PrepareSceneText("Street.json", scene, error).has_value(),
            !c.refusal);
        if (c.refusal) {
            // The message must name the scene file and the path to the component, not just the
            // reason.
            EXPECT_NE(error.find("Street.json: /objects/0/components/"), std::string::npos)
                << error;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace game
