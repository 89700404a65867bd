// The moving objects by layer are kept up to date as objects join and leave the broadphase's
// tree of moving objects; after every kind of change they must be what filing every moving
// object afresh gives.

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/box_collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics_test_fixture.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/sphere_collider.h"

namespace engine {
namespace {

using physics_internal::MovingByLayers;

constexpr int kBodiesLayer = 8, kOtherLayer = 9;

using Filing = std::map<int, std::set<const btBroadphaseProxy*>>;

Filing FilingOf(const std::vector<MovingByLayers::Group>& groups) {
    Filing filing;
    for (const MovingByLayers::Group& group : groups) {
        if (group.proxies.empty()) continue;
        auto& proxies = filing[group.layers];
        for (const btBroadphaseProxy* proxy : group.proxies)
            EXPECT_TRUE(proxies.insert(proxy).second);
    }
    return filing;
}

class MovingByLayersTest : public PhysicsTest {
protected:
    physics_internal::World& world = physics.world();

    // The kept lists against a full re-file; returns how many objects are filed.
    size_t ExpectKeptListsMatchAFullRefile() {
        const MovingByLayers& kept = world.MovingObjectsByLayer();
        EXPECT_TRUE(kept.joined.empty());
        const Filing afresh = FilingOf(MovingByLayers::FiledAfresh(world.broadphase));
        const Filing incremental = FilingOf(kept.groups);
        EXPECT_EQ(incremental, afresh);
        size_t filed = 0;
        for (const auto& [layers, proxies] : afresh) filed += proxies.size();
        EXPECT_EQ(static_cast<size_t>(kept.total), filed);
        return filed;
    }
    int Resting() const { return world.broadphase.m_sets[1].m_leaves; }
};

// Walls that are moved now and then (waking, then coming to rest two steps later), kinematic
// bodies that always move, dynamic balls that fall asleep on the ground, and a body whose two
// colliders are on two layers; some destroyed, disabled, put on other layers or added and
// removed again between two queries.
TEST_F(MovingByLayersTest, KeptListsMatchAFullRefileThroughRestWakeRemoveAndLayerChange) {
    GameObject& ground = Box("Ground", {0.0f, -0.5f, 0.0f}, {200.0f, 1.0f, 200.0f});
    (void)ground;
    std::vector<GameObject*> walls;
    for (int i = 0; i < 24; ++i) {
        GameObject& wall = Box("Wall" + std::to_string(i), {i * 3.0f, 1.0f, 20.0f});
        wall.layer = i % 3 == 0 ? kBodiesLayer : i % 3 == 1 ? kOtherLayer : kDefaultLayer;
        walls.push_back(&wall);
    }
    std::vector<GameObject*> walkers;
    for (int i = 0; i < 8; ++i) {
        GameObject& walker = Box("Walker" + std::to_string(i), {i * 3.0f, 1.0f, -20.0f});
        walker.layer = kBodiesLayer;
        Body(walker, false).isKinematic = true;
        walkers.push_back(&walker);
    }
    for (int i = 0; i < 3; ++i) {
        GameObject& ball = Object("Ball" + std::to_string(i));
        ball.transform().SetPosition({i * 4.0f, 0.6f, 0.0f});
        ball.AddComponent<SphereCollider>().radius = 0.5f;
        Body(ball);
    }
    GameObject& twoLayers = Box("TwoLayers", {0.0f, 1.0f, 40.0f});
    Body(twoLayers, false).isKinematic = true;
    GameObject& arm = Box("Arm", {1.0f, 1.0f, 40.0f}, Vector3(0.5f));
    arm.transform().SetParent(&twoLayers.transform(), true);
    arm.layer = kOtherLayer;

    int restingBefore = Resting();
    int wokeOrRested = 0;
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        // A rotating share of the walls moves; the others come to rest two steps after.
        for (size_t i = 0; i < walls.size(); ++i) {
            if (walls[i] && (i + static_cast<size_t>(step)) % 7 == 0)
                walls[i]->transform().SetPosition(walls[i]->transform().position() +
                                                  Vector3(0.0f, 0.0f, 0.1f));
        }
        for (GameObject* walker : walkers)
            if (walker)
                walker->transform().SetPosition(walker->transform().position() +
                                                Vector3(0.05f, 0.0f, 0.0f));
        twoLayers.transform().SetPosition(twoLayers.transform().position() +
                                          Vector3(0.0f, 0.0f, 0.02f));
        bool query = true;
        switch (step) {
            case 10:  // destroyed while moving and at rest
                runtime.Destroy(*walls[0]), walls[0] = nullptr;
                runtime.Destroy(*walls[1]), walls[1] = nullptr;
                break;
            case 15:  // another layer, moving and at rest; a body's child on another layer
                walls[6]->layer = kDefaultLayer;
                walls[8]->layer = kBodiesLayer;
                arm.layer = kBodiesLayer;
                break;
            case 20:
                runtime.Destroy(*walkers[3]), walkers[3] = nullptr;
                walls[4]->GetComponent<BoxCollider>()->SetEnabled(false);
                break;
            case 25: {  // added, moved and removed again between two queries
                GameObject& brief = Box("Brief", {5.0f, 1.0f, 60.0f});
                brief.layer = kOtherLayer;
                StepFrames(1);
                brief.transform().SetPosition({5.0f, 1.0f, 61.0f});
                StepFrames(1);
                runtime.Destroy(brief);
                break;
            }
            case 26:  // disabled on one step, back the next, with no query between
                walls[4]->GetComponent<BoxCollider>()->SetEnabled(true);
                walls[10]->layer = kOtherLayer;
                query = false;
                break;
            case 40:  // a walker stops; it is kinematic, so it stays among the moving
                walkers[5]->layer = kOtherLayer;
                break;
        }
        StepFrames(1);
        if (Resting() != restingBefore) ++wokeOrRested;
        restingBefore = Resting();
        if (query) ExpectKeptListsMatchAFullRefile();
    }
    EXPECT_GT(wokeOrRested, 50);  // objects did wake and come to rest through the run
    // The balls fell asleep: each left the tree of moving objects.
    for (int i = 0; i < 3; ++i) {
        const Rigidbody& ball =
            *runtime.Find("Ball" + std::to_string(i))->GetComponent<Rigidbody>();
        const auto* proxy =
            static_cast<const btDbvtProxy*>(world.BodyOf(ball)->body->getBroadphaseHandle());
        EXPECT_EQ(proxy->stage, btDbvtBroadphase::STAGECOUNT);
    }
}

}  // namespace
}  // namespace engine
