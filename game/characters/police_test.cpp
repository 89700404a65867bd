// A policeman built in code: his sight, pursuit, animation driver and shooting, on a small
// flat world with a navigation mesh, a player and the shared sighting record.

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio_source.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"
#include "game/characters/done_enemy_ai.h"
#include "game/characters/done_enemy_animation.h"
#include "game/characters/done_enemy_shooting.h"
#include "game/characters/done_enemy_sight.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/characters/done_player_health.h"
#include "game/register.h"
#include "game/state/game_manager.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Vector3;

// The police animator's parameters and layers, without clips: the tests set "Shot" and
// "Dead" themselves.
constexpr const char* kPoliceParameters = R"({
  "parameters": [
    {"name": "Speed", "type": "float"}, {"name": "AngularSpeed", "type": "float"},
    {"name": "PlayerInSight", "type": "bool"}, {"name": "Dead", "type": "bool"},
    {"name": "DeathType", "type": "int"}, {"name": "Shot", "type": "float"},
    {"name": "AimWeight", "type": "float"}],
  "layers": [
    {"name": "Base Layer", "defaultState": "Idle", "states": [{"name": "Idle"}]},
    {"name": "Shooting", "defaultState": "Empty", "states": [{"name": "Empty"}]},
    {"name": "Shouting", "defaultState": "Empty", "states": [{"name": "Empty"}]}]
})";

// Handles to one built policeman; they own nothing and dangle once his object is destroyed, so a
// test that lets him be removed watches a Ref instead. The members that default to null stay null
// unless Parts asked for them.
struct Police {
    GameObject* object;
    DoneEnemySight* sight;
    DoneEnemyAI* ai = nullptr;
    engine::NavMeshAgent* nav = nullptr;
    engine::Animator* anim;
    DoneEnemyShooting* shooting = nullptr;
    DoneEnemyAnimation* animation = nullptr;
};

// The optional components. The sight is added in any case, and either ai or animation also brings
// a NavMeshAgent.
struct Parts {
    bool ai = false;
    bool animation = false;
    bool shooting = false;
    float fieldOfView = 110.0f;
};

// One small world: the record, the player (on foot, at full health) and whatever police a
// test adds. Each test, and each case of a table, makes its own.
class PoliceWorld {
public:
    // The order of these members matters: the runtime comes first, then the record, then the
    // player, whose DonePlayerHealth looks the record up by tag when it wakes.
    std::unique_ptr<engine::Runtime> owned = engine::NewRuntime();
    engine::Runtime& runtime = *owned;
    GameObject& record = MakeRecord();
    DoneLastPlayerSighting& sighting = *record.GetComponent<DoneLastPlayerSighting>();
    GameObject& player = MakePlayer({0, 0, 5});
    DonePlayerHealth& health = *player.GetComponent<DonePlayerHealth>();

    // The player on foot is the default target. A test with a car or a decoy overwrites this
    // before it makes its policeman.
    PoliceWorld() { runtime.statics<GameManager>().currentTarget = player; }

    GameObject& Object(std::string name) { return runtime.CreateObject(std::move(name)); }
    void StepFrames(int frames) {
        for (int i = 0; i < frames; ++i) runtime.Step(engine::testing::kTestFrame);
    }
    // Rounds to the nearest whole frame at 60 a second: 0.9 s gives 54.5, cut to 54 frames.
    void StepSeconds(float seconds) { StepFrames(static_cast<int>(seconds * 60.0f + 0.5f)); }
    // Checks before each step, so a condition that already holds costs no frame. The time is cut
    // to whole frames, not rounded.
    bool StepUntil(const std::function<bool()>& done, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) {
            if (done()) return true;
            StepFrames(1);
        }
        // One more look, so that a change made by the last step still counts.
        return done();
    }

    GameObject& MakeRecord() {
        GameObject& r = Object("LastPlayerSighting");
        r.tag = "LastPlayerSighting";
        // The record must not wake before its music child exists, because its Awake searches for
        // the child just once.
        r.SetActive(false);
        r.AddComponent<engine::AudioSource>().playOnAwake = false;
        r.AddComponent<DoneLastPlayerSighting>();
        GameObject& music = Object("secondaryMusic");
        music.transform().SetParent(&r.transform());
        music.AddComponent<engine::AudioSource>().playOnAwake = false;
        r.SetActive(true);
        return r;
    }

    // A body with a standing capsule, kept still (there is no ground to stand on).
    GameObject& MakeBody(const std::string& name, const Vector3& at, bool colliderOnChild = false) {
        GameObject& body = Object(name);
        body.transform().SetPosition(at);
        body.AddComponent<engine::Rigidbody>().isKinematic = true;
        GameObject* holder = &body;
        if (colliderOnChild) {
            holder = &Object("Torso");
            holder->transform().SetParent(&body.transform(), false);
        }
        auto& capsule = holder->AddComponent<engine::CapsuleCollider>();
        // Centre 0.9 and height 1.8 make the capsule reach from the body's origin at the feet up
        // to 1.8 m, so it covers the height of one metre at which a policeman's ray starts.
        capsule.center = {0, 0.9f, 0};
        capsule.radius = 0.3f;
        capsule.height = 1.8f;
        return body;
    }

    GameObject& MakePlayer(const Vector3& at) {
        GameObject& p = MakeBody("Player", at);
        p.tag = "Player";
        p.AddComponent<DonePlayerHealth>();
        return p;
    }

    Police MakePolice(const Vector3& at, Parts parts = {}, float sightRadius = 10.0f) {
        Police p;
        p.object = &Object("Police(Clone)");
        GameObject& o = *p.object;
        o.tag = "Police";
        // He stays inactive until all his components are added and configured, so that each one
        // wakes with the others present and with the field of view and radius the test asked for.
        o.SetActive(false);
        o.transform().SetPosition(at);
        o.AddComponent<engine::Rigidbody>().isKinematic = true;
        auto& sphere = o.AddComponent<engine::SphereCollider>();
        sphere.isTrigger = true;
        sphere.center = {0, 1, 0};
        // This radius is his sight range, and the shooting tests also measure the fall of damage
        // against it.
        sphere.radius = sightRadius;
        p.anim = &o.AddComponent<engine::Animator>();
        auto parsed =
            engine::AnimatorController::Parse(kPoliceParameters, "police_test", "police_test");
        // An EXPECT, since gtest's ASSERT returns without a value and cannot stand in a function
        // that returns a Police.
        EXPECT_TRUE(parsed.controller) << parsed.error;
        p.anim->SetController(parsed.controller);
        if (parts.ai || parts.animation) {
            p.nav = &o.AddComponent<engine::NavMeshAgent>();
            // He counts as arrived this far short of a point, which is why the patrol test allows
            // 0.6 m around one.
            p.nav->stoppingDistance = 0.5f;
            p.nav->speed = 5.0f;
        }
        p.sight = &o.AddComponent<DoneEnemySight>();
        p.sight->fieldOfViewAngle = parts.fieldOfView;
        if (parts.ai) p.ai = &o.AddComponent<DoneEnemyAI>();
        if (parts.animation) p.animation = &o.AddComponent<DoneEnemyAnimation>();
        if (parts.shooting) p.shooting = &o.AddComponent<DoneEnemyShooting>();
        // Everything wakes here. With the ai he has chosen his way point by the time this returns,
        // so the ground and the way points must be made before him.
        o.SetActive(true);
        return p;
    }

    // 60 x 60 m of flat ground around the origin.
    void BuildGround() {
        engine::NavGeometry ground;
        ground.AddGround(0.0f, 0.0f, 0.0f, 60.0f, 60.0f);
        runtime.Get<engine::Navigation>().Build(ground);
    }

    // The order given is the patrol order: the first entry becomes index 0. The parent's name is
    // the one the policeman looks for.
    GameObject& WayPoints(const std::vector<std::pair<std::string, Vector3>>& points) {
        GameObject& parent = Object("PoliceWayPoints1");
        for (const auto& [name, at] : points) {
            GameObject& point = Object(name);
            point.transform().SetParent(&parent.transform(), false);
            point.transform().SetPosition(at);
        }
        return parent;
    }
};

class PoliceTest : public ::testing::Test, public PoliceWorld {};

// --- Sight --------------------------------------------------------------------------------

TEST(PoliceSightTest, SeesOnlyInsideTheConeInRangeAndInTheOpen) {
    struct Case {
        const char* what;
        Vector3 target;
        float fieldOfView;
        bool wall;
        bool seen;
    };
    // The default half cone is 55 degrees and (4, 0, 5) lies at about 38.7, so it is seen. With a
    // cone of 180 the half is 90: (5, 0, 0) lies exactly on it and fails the strict test, while
    // 0.1 m further forward gives about 88.9. At 14 m the nearest part of the capsule is still
    // 13.7 m away, beyond the 10 m sphere.
    const Case cases[] = {
        {"straight ahead", {0, 0, 5}, 110, false, true},
        {"inside the default cone", {4, 0, 5}, 110, false, true},
        {"behind", {0, 0, -5}, 110, false, false},
        {"at exactly half the angle", {5, 0, 0}, 180, false, false},
        {"just inside half the angle", {5, 0, 0.1f}, 180, false, true},
        {"out of range", {0, 0, 14}, 110, false, false},
        {"a wall between", {0, 0, 6}, 110, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PoliceWorld fresh;
        fresh.player.transform().SetPosition(c.target);
        if (c.wall) {
            GameObject& wall = fresh.Object("Wall");
            // Two metres high around y = 1, the wall spans 0 to 2 m and so stands across a ray
            // that starts at one metre.
            wall.transform().SetPosition({0, 1, 3});
            wall.AddComponent<engine::BoxCollider>().size = {4, 2, 0.2f};
        }
        Police police = fresh.MakePolice({0, 0, 0}, {.fieldOfView = c.fieldOfView});
        // Sight works in physics steps, so several frames run before the result is read.
        fresh.StepFrames(6);
        EXPECT_EQ(police.sight->playerInSight, c.seen);
        EXPECT_EQ(police.anim->GetBool("PlayerInSight"), c.seen);
        EXPECT_EQ(fresh.sighting.HasSighting(), c.seen);
        if (c.seen) {
            // The record holds the target's own position, at its feet, not the point where the ray
            // met the capsule.
            EXPECT_EQ(fresh.sighting.position, c.target);
        }
    }
}

// The decoy stands where a target straight ahead is seen in the table above; the difference is
// that its capsule sits on the "Torso" child, so the ray does not meet a collider of the target's
// own object.
TEST_F(PoliceTest, ATargetWhoseColliderIsOnAChildIsNeverSeen) {
    GameObject& decoy = MakeBody("Decoy", {0, 0, 5}, /*colliderOnChild=*/true);
    // Moves the real player out of range, so that he can neither be seen nor stand in the way of
    // the ray.
    player.transform().SetPosition({30, 0, 30});
    runtime.statics<GameManager>().currentTarget = decoy;
    Police police = MakePolice({0, 0, 0});
    StepFrames(6);
    EXPECT_FALSE(police.sight->playerInSight);
    EXPECT_FALSE(sighting.HasSighting());
}

// Two flags with like names part here: the sight's playerInSight turns true for the car, but the
// animator's "PlayerInSight" stays false, and the policeman goes on chasing instead of stopping.
TEST_F(PoliceTest, TheDrivenCarIsReportedButRaisesNoPlayerInSight) {
    BuildGround();
    GameObject& car = MakeBody("Car1", {0, 0, 5});
    car.tag = "Player";
    player.transform().SetPosition({0, -10, 0});
    runtime.statics<GameManager>().currentTarget = car;
    player.transform().SetPosition({-6, -10, 0});  // parked out of sight, to his left
    Police police = MakePolice({0, 0, 0}, {.ai = true, .animation = true});
    // Starts above zero, so that the low value read below has to come from the animation driver.
    police.anim->SetFloat("Speed", 3.0f);
    StepFrames(30);
    EXPECT_TRUE(police.sight->playerInSight);
    EXPECT_LT(police.anim->GetFloat("Speed"), 0.1f) << "he stands while he sees it";
    // Negative is a turn to the left, as in FindAngle; the player's x of -6 puts him on that side.
    EXPECT_LT(police.anim->GetFloat("AngularSpeed"), -0.5f) << "turning towards the hidden player";
    EXPECT_EQ(sighting.position, Vector3(0, 0, 5));
    EXPECT_FALSE(police.anim->GetBool("PlayerInSight"));
    EXPECT_FALSE(police.nav->isStopped) << "he chases the car rather than stopping to shoot";
    EXPECT_FLOAT_EQ(police.nav->speed, police.ai->chaseSpeed);
}

TEST_F(PoliceTest, EveryPolicemanAdoptsEachNewSightingEvenOneMadeBeforeHeCame) {
    Police far = MakePolice({40, 0, 40});
    // He is about 57 m from the origin with a range of 10 m, so the shared record is his one
    // source of a lead.
    StepFrames(2);
    EXPECT_EQ(far.sight->personalLastSighting, sighting.resetPosition)
        << "no lead while the record is at rest";
    // Written straight into the record, as a sighting by another policeman would be.
    sighting.position = {3, 0, 4};
    StepFrames(2);
    EXPECT_EQ(far.sight->personalLastSighting, Vector3(3, 0, 4))
        << "out of range, the record still reaches him";
    Police late = MakePolice({-40, 0, -40});
    // Read before any physics step: waking gives him just the reset position, and the step that
    // follows finds the record changed from it and takes the lead.
    EXPECT_EQ(late.sight->personalLastSighting, sighting.resetPosition);
    StepFrames(1);
    EXPECT_EQ(late.sight->personalLastSighting, Vector3(3, 0, 4))
        << "a newcomer takes the standing sighting";
}

// --- Pursuit ------------------------------------------------------------------------------

TEST_F(PoliceTest, ANewPolicemanHeadsForTheNearestWayPointAndTiesKeepTheEarlier) {
    BuildGround();
    // East and West are both 5 m away, so the choice between them shows the rule for ties.
    WayPoints({{"East", {5, 0, 0}}, {"West", {-5, 0, 0}}, {"Far", {20, 0, 20}}});
    Police police = MakePolice({0, 0, 0}, {.ai = true});
    EXPECT_EQ(police.ai->wayPointIndex, 0);
    EXPECT_EQ(police.nav->destination(), Vector3(5, 0, 0));

    // With two points of the chosen name, the later index wins.
    std::vector<engine::Ref<GameObject>> named;
    for (auto [name, at] : std::vector<std::pair<const char*, Vector3>>{
             {"P", {10, 0, 0}}, {"Q", {3, 0, 0}}, {"Q", {20, 0, 0}}}) {
        GameObject& point = Object(name);
        point.transform().SetPosition(at);
        named.emplace_back(point);
    }
    police.ai->GetClosestEnemy(named);
    // The destination comes from the nearest point, the Q at 3 m, but the index comes from
    // matching its name along the list, where the Q at index 2 is the last match.
    EXPECT_EQ(police.ai->wayPointIndex, 2);
    EXPECT_EQ(police.nav->destination(), Vector3(3, 0, 0));
}

TEST_F(PoliceTest, AMissingWayPointParentWarnsOncePerPolicemanAndHeStands) {
    BuildGround();
    Police a = MakePolice({0, 0, 0}, {.ai = true});
    Police b = MakePolice({5, 0, 0}, {.ai = true});
    StepFrames(30);
    // Two policemen over 30 frames give two messages: one each, not one a frame.
    EXPECT_EQ(runtime.log.Count("PoliceWayPoints1"), 2u);
    EXPECT_TRUE(a.ai->patrolWayPoints.empty());
    EXPECT_FALSE(a.nav->hasPath());
    // Without a path he must stay where he was put, apart from a small tolerance.
    EXPECT_LT(glm::distance(b.object->transform().position(), Vector3(5, 0, 0)), 0.05f);
}

// Spawned while the player is parked out of sight at the wheel (inactive: no lookup finds
// him), a policeman looks again once a second and hunts him once he is back on his feet; the
// missing player is told once per policeman.
TEST_F(PoliceTest, APolicemanSpawnedWhileThePlayerIsParkedHuntsHimOnceHeIsBack) {
    BuildGround();
    WayPoints({{"Home", {-20, 0, -20}}});
    player.SetActive(false);
    // Three of his components need the player, yet the count at the end is one, so they must not
    // each warn.
    Police police = MakePolice({0, 0, 0}, {.ai = true, .animation = true, .shooting = true});
    StepSeconds(0.5f);
    EXPECT_FALSE(police.ai->playerHealth);
    player.SetActive(true);
    // 45 frames, or 0.75 s, have now passed since he looked on waking, which is still under the
    // retry interval of one second.
    StepSeconds(0.25f);
    EXPECT_FALSE(police.ai->playerHealth) << "no look before a second has passed";
    // The total is now 1.25 s, so the retry has come due and there was time to see the player as
    // well.
    StepSeconds(0.5f);
    EXPECT_EQ(police.ai->playerHealth.get(), &health);
    EXPECT_TRUE(police.nav->isStopped) << "he sees the player on foot and stands to shoot";
    // Called directly, since the controller here has no clip to drive "Shot"; the lost health
    // shows that the shooting component found the player too.
    police.shooting->Shoot();
    EXPECT_LT(health.health, 100.0f);
    EXPECT_EQ(runtime.log.Count("DonePlayerHealth"), 1u);
}

TEST_F(PoliceTest, AChaseCloserThanASquaredDistanceOfTwoKeepsTheDestination) {
    BuildGround();
    WayPoints({{"Point", {10, 0, 10}}});
    Police police = MakePolice({0, 0, 0}, {.ai = true});
    // Out of his sight range, so that no real sighting replaces the leads set by hand below.
    player.transform().SetPosition({30, 0, -30});
    StepFrames(1);
    // The limit applies to the squared distance, so it lies at about 1.41 m: 1 + 0.81 = 1.81 stays
    // under it, and 1.5 x 1.5 = 2.25 passes.
    for (auto [lead, expected] : std::vector<std::pair<Vector3, Vector3>>{
             {{1.0f, 0, 0.9f}, {10, 0, 10}},  // 1.81: unchanged
             {{1.5f, 0, 0}, {1.5f, 0, 0}},    // 2.25: taken
         }) {
        // Destination and position are put back for each row, because the step before may have
        // changed both.
        police.nav->SetDestination({10, 0, 10});
        police.object->transform().SetPosition({0, 0, 0});
        police.sight->personalLastSighting = lead;
        sighting.position = lead;  // keeps the sight from taking another lead
        // The sight takes a lead when the record differs from what it saw last; with both equal,
        // the lead written above stands.
        police.sight->previousSighting = lead;
        StepFrames(1);
        EXPECT_EQ(police.nav->destination(), expected);
    }
}

TEST_F(PoliceTest, GivingUpAtTheSightingEndsEveryChase) {
    BuildGround();
    WayPoints({{"Home", {-20, 0, -20}}});
    player.transform().SetPosition({-25, 0, 25});
    // 2 m from the sighting is a squared distance of 4, so he sets out, arrives soon and is the
    // one who gives up.
    Police first = MakePolice({8, 0, 0}, {.ai = true});
    Police second = MakePolice({20, 0, 20}, {.ai = true});
    // The second is over 22 m from the sighting; at 0.5 m/s he covers at most 7.5 m in the 15 s
    // allowed, so he cannot arrive and end the chase himself.
    second.ai->chaseSpeed = 0.5f;  // still on his way when the first gives up
    sighting.position = {10, 0, 0};
    StepFrames(2);
    ASSERT_EQ(second.sight->personalLastSighting, Vector3(10, 0, 0));
    // He waits at the sighting for chaseWaitTime in one go (an overshoot restarts the wait).
    float waited = 0.0f;
    ASSERT_TRUE(StepUntil(
        [&] {
            // Copied while the sighting still stands, because the timer is back at 0 in the frame
            // that clears the record. What remains is the last value before giving up.
            if (sighting.HasSighting()) waited = first.ai->chaseTimer;
            return !sighting.HasSighting();
        },
        15.0f));
    // The timer passes its limit during a frame that is not copied, so the last copy may be one
    // frame of about 0.017 s short.
    EXPECT_GT(waited, first.ai->chaseWaitTime - 0.02f);
    EXPECT_EQ(first.ai->chaseTimer, 0.0f);
    // The cleared record reaches the others through their sight at a physics step, so they need a
    // moment before they patrol.
    StepFrames(2);
    for (const Police* p : {&first, &second}) {
        EXPECT_EQ(p->sight->personalLastSighting, sighting.resetPosition);
        EXPECT_FLOAT_EQ(p->nav->speed, p->ai->patrolSpeed);
        EXPECT_EQ(p->nav->destination(), Vector3(-20, 0, -20));
    }
}

TEST_F(PoliceTest, PatrolWaitsAtEachWayPointAndWrapsToTheFirst) {
    BuildGround();
    // Far from all three points, so the patrol is not broken off by a sighting.
    player.transform().SetPosition({-25, 0, 25});
    WayPoints({{"A", {0, 0, 0}}, {"B", {3, 0, 0}}, {"C", {3, 0, 3}}});
    Police police = MakePolice({0, 0, 0}, {.ai = true});
    police.nav->speed = police.ai->patrolSpeed;
    ASSERT_EQ(police.ai->wayPointIndex, 0);
    // He is built on A, so the wait begins at once. The index still stands after 0.9 s and has
    // moved on after 1.1 s, which places patrolWaitTime between them.
    StepSeconds(0.9f);
    EXPECT_EQ(police.ai->wayPointIndex, 0) << "waits patrolWaitTime";
    StepSeconds(0.2f);
    EXPECT_EQ(police.ai->wayPointIndex, 1);
    ASSERT_TRUE(StepUntil([&] { return police.ai->wayPointIndex == 2; }, 5.0f));
    ASSERT_TRUE(StepUntil([&] { return police.ai->wayPointIndex == 0; }, 5.0f))
        << "after the last, the first";
    // The index wraps as soon as the wait at C ends, so he is still at C, within his stopping
    // distance and a little leeway, when it reads 0.
    EXPECT_LT(glm::distance(police.object->transform().position(), Vector3(3, 0, 3)), 0.6f);
}

TEST_F(PoliceTest, SeeingThePlayerOnFootStopsHimUntilThePlayerDiesThenEveryonePatrols) {
    BuildGround();
    WayPoints({{"Home", {-20, 0, -20}}});
    // He has the player 5 m straight ahead. The other stands 25 m from the player, so he can join
    // in only through the record.
    Police seer = MakePolice({0, 0, 0}, {.ai = true});
    Police chaser = MakePolice({20, 0, 20}, {.ai = true});
    StepFrames(6);
    EXPECT_TRUE(seer.nav->isStopped);
    EXPECT_FALSE(chaser.nav->isStopped);
    EXPECT_FLOAT_EQ(chaser.nav->speed, chaser.ai->chaseSpeed);

    health.health = 0.0f;
    // The first frame marks the player dead, the second puts the record back to reset, and the
    // third leaves time for the policemen to follow it.
    StepFrames(3);
    for (const Police* p : {&seer, &chaser}) {
        EXPECT_FLOAT_EQ(p->nav->speed, p->ai->patrolSpeed);
        EXPECT_EQ(p->nav->destination(), Vector3(-20, 0, -20));
        EXPECT_EQ(p->sight->personalLastSighting, sighting.resetPosition);
    }
    EXPECT_TRUE(seer.nav->isStopped) << "patrolling does not resume a stopped agent";
    EXPECT_TRUE(seer.anim->GetBool("PlayerInSight")) << "his sight does not look at health";
}

// --- Animation ----------------------------------------------------------------------------

TEST(PoliceFindAngleTest, SignedByTheSideSeenFromAbove) {
    // A quarter turn, pi / 2; the expected angles below are fractions and multiples of it.
    const float half = 1.5707963f;
    struct Case {
        Vector3 to;
        float radians;
    };
    // The sign follows the cross product of forward and direction against up: (0, 0, 1) x (1, 0,
    // 0) = (0, 1, 0) points up, so right is positive. The zero vector has no angle to measure and
    // must give 0 rather than NaN.
    const Case cases[] = {
        {{1, 0, 0}, half},       // to the right: clockwise from above
        {{-1, 0, 0}, -half},     // to the left
        {{0, 0, 1}, 0.0f},       // ahead
        {{0, 0, -1}, 2 * half},  // behind: the cross product is 0, which counts as positive
        {{0, 0, 0}, 0.0f},       // no direction at all
        {{1, 0, 1}, half / 2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(DoneEnemyAnimation::FindAngle({0, 0, 1}, c.to, {0, 1, 0}), c.radians, 1e-5f)
            << c.to.x << "," << c.to.z;
    }
}

TEST_F(PoliceTest, AStandingPolicemanKeepsHisHeading) {
    BuildGround();
    player.transform().SetPosition({-25, 0, 25});
    // He has an agent but no ai, so nothing gives him a destination and his wanted velocity stays
    // zero.
    Police police = MakePolice({0, 0, 0}, {.animation = true});
    const auto facing = engine::Euler(0, 37, 0);
    police.object->transform().SetRotation(facing);
    StepFrames(10);
    EXPECT_LT(engine::Angle(police.object->transform().rotation(), facing), 0.5f)
        << "no wanted velocity gives no direction to turn to";
    // The dead zone is held in radians after waking: 5 degrees is about 0.087.
    EXPECT_FLOAT_EQ(police.animation->deadZone, 5.0f * 0.017453292f);
    // The agent must not turn him, since his heading belongs to the animation driver.
    EXPECT_FALSE(police.nav->updateRotation);
    // Layers 1 and 2 are "Shooting" and "Shouting" in the controller above; both have to be at
    // full weight to show over the base layer.
    EXPECT_FLOAT_EQ(police.anim->GetLayerWeight(1), 1.0f);
    EXPECT_FLOAT_EQ(police.anim->GetLayerWeight(2), 1.0f);
}

TEST_F(PoliceTest, DeadIsRemovedFiveSecondsLaterAndNotBefore) {
    BuildGround();
    Police police = MakePolice({0, 0, 0}, {.animation = true});
    // The Ref turns false when the object is destroyed. The plain pointers in police must not be
    // used after that.
    engine::Ref<GameObject> alive(*police.object);
    StepFrames(2);
    police.anim->SetBool("Dead", true);
    StepFrames(1);
    EXPECT_TRUE(police.animation->dead);
    // With the one frame already stepped this comes to about 4.92 s after "Dead" was set, and the
    // next 0.2 s carries it past 5.
    StepSeconds(4.9f);
    EXPECT_TRUE(alive);
    StepSeconds(0.2f);
    EXPECT_FALSE(alive);
}

// --- Shooting -----------------------------------------------------------------------------

TEST_F(PoliceTest, DamageFallsWithDistanceOverTheSightRange) {
    Police police = MakePolice({0, 0, 0}, {.shooting = true}, 10.0f);
    // 75 is the span between the greatest damage, 120, and the least, 45.
    EXPECT_FLOAT_EQ(police.shooting->scaledDamage, 75.0f);
    // Damage is 45 plus 75 times the part of the range that is left: at 5 m of 10 that is 45 + 0.5
    // x 75 = 82.5. Beyond the range the part is held at 0, so 20 m costs the same as 10 m.
    for (auto [distance, damage] :
         std::vector<std::pair<float, float>>{{0, 120}, {5, 82.5f}, {10, 45}, {20, 45}}) {
        player.transform().SetPosition({0, 0, distance});
        // Refilled for each row, so that each expected value is the loss from a single shot.
        health.health = 200.0f;
        police.shooting->Shoot();
        EXPECT_FLOAT_EQ(health.health, 200.0f - damage) << distance;
    }
}

TEST_F(PoliceTest, ThreeShotsFromAfarTakeAFullHealthPlayerToDeath) {
    Police police = MakePolice({0, 0, 0}, {.shooting = true}, 10.0f);
    player.transform().SetPosition({0, 0, 12});
    // 12 m lies beyond the 10 m range, so each shot costs the least damage, 45. The last leaves 10
    // - 45 = -35: health is not held at 0.
    for (float left : {55.0f, 10.0f, -35.0f}) {
        police.shooting->Shoot();
        EXPECT_FLOAT_EQ(health.health, left);
    }
}

TEST(PoliceShotCurveTest, OneShotPerRiseThroughAHalf) {
    struct Case {
        const char* what;
        std::vector<float> curve;  // "Shot" each frame
        int shots;
    };
    // A shot needs a value above 0.5, and the next one needs a value below 0.5 first. In the first
    // row 0.8 fires, 1 does not, 0.2 re-arms and 0.9 fires again; exactly 0.5 does neither.
    const Case cases[] = {
        {"rises twice", {0, 0.8f, 1, 0.2f, 0, 0.9f, 0.3f}, 2},
        {"stays high", {0, 0.7f, 1, 1, 0.9f, 0.6f}, 1},
        {"touches exactly a half", {0, 0.5f, 0.5f, 0}, 0},
        {"a half does not re-arm", {0, 0.9f, 0.5f, 0.9f}, 1},
    };
    for (const Case& c : cases) {
        PoliceWorld w;
        // Enough health that no row can kill the player.
        w.health.health = 1000.0f;
        // Beyond the sight range, so each shot costs a flat 45 and the loss counts the shots: two
        // leave 910.
        w.player.transform().SetPosition({0, 0, 30});
        Police police = w.MakePolice({0, 0, 0}, {.shooting = true});
        for (float value : c.curve) {
            // Set before the step, so each value of the curve is seen by exactly one frame.
            police.anim->SetFloat("Shot", value);
            w.StepFrames(1);
        }
        EXPECT_FLOAT_EQ(w.health.health, 1000.0f - 45.0f * static_cast<float>(c.shots)) << c.what;
    }
}

TEST(PoliceLoadTest, ASightRangeNotAboveZeroIsRefusedNamingTheFileAndField) {
    // A negative radius is refused by the collider itself.
    for (const char* radius : {"0", "-3"}) {
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        // The scene names its components by type, so the registry must know the game's types
        // before the text is prepared.
        RegisterGameComponents(rt.Get<engine::ComponentRegistry>());
        std::string error;
        const std::string scene = std::string(R"({"objects": [{"name": "Officer", "components": [
            {"type": "SphereCollider", "isTrigger": true, "radius": )") +
                                  radius + R"(},
            {"type": "DoneEnemySight"}, {"type": "DoneEnemyShooting"}]}]})";
        EXPECT_FALSE(rt.Get<engine::Assets>().PrepareSceneText("Beat.json", scene, error));
        EXPECT_NE(error.find("Beat.json"), std::string::npos) << error;
        // Component 0 is the sphere, where the radius is written; the message must point there and
        // not at the sight or shooting component that depends on it.
        EXPECT_NE(error.find("/objects/0/components/0"), std::string::npos) << error;
        EXPECT_NE(error.find("radius"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace game
