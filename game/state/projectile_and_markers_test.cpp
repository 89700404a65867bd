/*
 * Exercises the projectile, finish, parking, minimap and laser components inside the runtime
 * fixture. Behaviour that depends on time, physics or the frame loop is driven by stepping the
 * runtime, while the trigger handlers of EndFlag and ParkArea are called directly with a collider
 * from ColliderUnder, so no real overlap has to be staged. Results are read from the shared
 * statics, the log, the components themselves and references that turn empty when their object is
 * destroyed.
 */
#include <string>

#include "engine/physics/box_collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/line_renderer.h"
#include "engine/testing/runtime_fixture.h"
#include "game/missions/level1_manager.h"
#include "game/missions/level2_manager.h"
#include "game/state/bullet.h"
#include "game/state/end_flag.h"
#include "game/state/laser_sight.h"
#include "game/state/mini_map.h"
#include "game/state/park_area.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Vector3;

class ProjectileAndMarkersTest : public engine::testing::RuntimeFixture {
protected:
    // Tests keep a Ref for this check because a plain GameObject& would dangle once the object is
    // destroyed.
    bool Gone(const engine::Ref<GameObject>& object) const { return !object; }

    // A collider on a child of a root with the given tag.
    engine::Collider& ColliderUnder(std::string rootTag, std::string childTag = "Untagged") {
        // The root and the child get separate tags so that a test can tell whether a handler reads
        // the collider's own tag or its root's.
        GameObject& root = Object("Root");
        root.tag = std::move(rootTag);
        GameObject& part = Object("Part");
        part.tag = std::move(childTag);
        part.transform().SetParent(&root.transform());
        return part.AddComponent<engine::BoxCollider>();
    }
};

TEST_F(ProjectileAndMarkersTest, AProjectileThatHitsNothingGoesAfter10Seconds) {
    GameObject& tracer = Object("BulletLine(Clone)");
    tracer.AddComponent<Bullet>();
    engine::Ref<GameObject> ref = tracer;
    // The two steps bracket the limit: at 9.9 s the object must still exist, and at 10.1 s it must
    // be gone.
    StepSeconds(9.9f);
    EXPECT_FALSE(Gone(ref));
    StepSeconds(0.2f);
    EXPECT_TRUE(Gone(ref));
}

TEST_F(ProjectileAndMarkersTest, AProjectileThatHitsSomethingGoesAtOnce) {
    GameObject& wall = Object("Wall");
    wall.transform().SetPosition({0, 0, 0});
    wall.AddComponent<engine::BoxCollider>().size = {10, 1, 10};
    GameObject& bullet = Object("Bullet(Clone)");
    // The bullet starts above the wall and is given no velocity, so the hit depends on its
    // rigidbody falling under gravity.
    bullet.transform().SetPosition({0, 1.5f, 0});
    bullet.AddComponent<engine::Rigidbody>();
    bullet.AddComponent<engine::SphereCollider>().radius = 0.1f;
    bullet.AddComponent<Bullet>();
    engine::Ref<GameObject> ref = bullet;

    StepSeconds(1.0f);
    EXPECT_TRUE(Gone(ref)) << "it falls onto the wall within a second";
    EXPECT_EQ(LogCount("Hit: Wall"), 1u);
    // Counted after the hit, so any line logged during the next ten seconds, whatever its text,
    // makes the final comparison fail.
    const size_t warnings = runtime.log.Lines().size();
    StepSeconds(10.0f);  // its scheduled removal has nothing left to remove
    EXPECT_EQ(runtime.log.Lines().size(), warnings);
}

TEST_F(ProjectileAndMarkersTest, EndFlagCompletesTheLevelForAColliderTaggedEndFlag) {
    GameObject& finish = Object("Finish");
    auto& endFlag = finish.AddComponent<EndFlag>();
    // Bound by reference, so what the handler writes to the shared flag shows here without another
    // lookup.
    bool& complete = runtime.statics<Level2Manager>().mission2Complete;
    struct Case {
        const char* ownTag;
        const char* rootTag;
        bool completes;
    };
    // The third case decides which tag counts: a "Player" collider under an "EndFlag" root must
    // not complete the level, so the root's tag alone is not enough.
    for (const Case c : {Case{"EndFlag", "Untagged", true}, Case{"EndFlag", "EndFlag", true},
                         Case{"Player", "EndFlag", false}, Case{"Untagged", "Untagged", false}}) {
        complete = false;
        endFlag.OnTriggerEnter(ColliderUnder(c.rootTag, c.ownTag));
        EXPECT_EQ(complete, c.completes) << c.ownTag << " under " << c.rootTag;
    }
    complete = false;
    engine::Collider& flagged = ColliderUnder("Untagged", "EndFlag");
    endFlag.OnTriggerEnter(flagged);
    // Cleared between two entries of the same collider; otherwise the flag left by the first entry
    // would satisfy the last check.
    complete = false;
    endFlag.OnTriggerEnter(flagged);
    EXPECT_TRUE(complete) << "every entry raises it again";
}

TEST_F(ProjectileAndMarkersTest, ParkAreaMovesTheStageForAVehicleRoot) {
    int& stage = runtime.statics<Level1Manager>().mission1Stage;
    struct Case {
        int parkArea;
        const char* rootTag;
        const char* ownTag;
        int stage;  // 0: unchanged
    };
    // Areas 1 and 2 give stages 3 and 4, and areas 0 and 3 give nothing. The last two cases fail
    // on the tag: a "Player" root is a driven vehicle, and a "Vehicle" tag on the child alone is
    // ignored because ParkArea looks at the root.
    for (const Case c : {Case{1, "Vehicle", "Untagged", 3}, Case{2, "Vehicle", "Untagged", 4},
                         Case{0, "Vehicle", "Untagged", 0}, Case{3, "Vehicle", "Untagged", 0},
                         Case{1, "Player", "Untagged", 0}, Case{2, "Untagged", "Vehicle", 0}}) {
        // The stage and the log outlive each pass. Without both resets an unchanged stage would
        // show the previous case's value and the "Parked" count would add up.
        stage = 0;
        runtime.log.Clear();
        GameObject& area = Object("ParkArea");
        auto& park = area.AddComponent<ParkArea>();
        park.parkArea = c.parkArea;
        park.OnTriggerEnter(ColliderUnder(c.rootTag, c.ownTag));
        EXPECT_EQ(stage, c.stage) << "area " << c.parkArea << ", root " << c.rootTag;
        EXPECT_EQ(LogCount("Parked"), c.stage ? 1u : 0u)
            << "area " << c.parkArea << ", root " << c.rootTag;
    }
}

TEST_F(ProjectileAndMarkersTest, MiniMapHoversAtHeight50OverItsTarget) {
    GameObject& camera = Object("MiniMapCamera");
    camera.transform().SetEulerAngles({90, 30, 0});
    // Taken before MiniMap is added, so it is the rotation that the component has to leave alone.
    const engine::Quaternion rotation = camera.transform().rotation();
    GameObject& target = Object("Player");
    camera.AddComponent<MiniMap>().target = target;
    // The target's heights of -7, 0 and 200 must all be ignored: a target at (3, -7, 4) puts the
    // camera at (3, 50, 4).
    for (const Vector3 place : {Vector3(3, -7, 4), Vector3(-20, 0, 15), Vector3(1, 200, -2)}) {
        target.transform().SetPosition(place);
        StepFrames(1);
        EXPECT_EQ(camera.transform().position(), Vector3(place.x, 50, place.z));
        EXPECT_NEAR(engine::Angle(camera.transform().rotation(), rotation), 0.0f, 1e-3f);
    }
}

// The game library links no renderer; a type of its own describes nothing and needs none.
class SceneLine : public engine::LineRenderer {};

TEST_F(ProjectileAndMarkersTest, LaserSightReachesAheadFromTheScenesFirstPoint) {
    GameObject& sight = Object("LaserSight");
    auto& line = sight.AddComponent<SceneLine>();
    // The two points differ from what the component writes: the end at z = 2 must move to 1000,
    // while the start at z = 0.5 must survive.
    line.points = {{0, 0, 0.5f}, {0, 0, 2}};
    auto& laser = sight.AddComponent<LaserSight>();
    StepFrames(1);
    // The test never assigns lineRenderer, so this shows that the component finds the line on its
    // own object.
    EXPECT_EQ(laser.lineRenderer.get(), &line);
    ASSERT_EQ(line.points.size(), 2u);
    EXPECT_EQ(line.points[0], Vector3(0, 0, 0.5f));
    EXPECT_EQ(line.points[1], Vector3(0, 0, 1000));

    // A line the scene gave one point keeps it, with a warning.
    GameObject& stub = Object("ShortSight");
    stub.AddComponent<SceneLine>().points = {{0, 0, 0}};
    stub.AddComponent<LaserSight>();
    // Two frames against a single expected log line show that the warning is not repeated every
    // frame.
    StepFrames(2);
    EXPECT_EQ(stub.GetComponent<SceneLine>()->points.size(), 1u);
    EXPECT_EQ(LogCount("fewer than 2 points"), 1u);
}

}  // namespace
}  // namespace game
