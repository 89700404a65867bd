// The City's street characters as placed: enough pedestrians on pavement loops, the yard's
// guards inside the fence (the yard mission's four by name), snipers on roofs, every one of
// them and every patrol point on the navigation mesh and clear of solid colliders.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/assets/field_values.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/sphere_collider.h"
#include "engine/testing/runtime_fixture.h"
#include "game/characters/public_character.h"
#include "game/register.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using game::PublicCharacter;

// The fenced yard's inside (x from, x to, z from, z to).
constexpr float kYard[4] = {113.0f, 167.0f, -97.0f, -43.0f};

// Gathers the placed characters once per test into people; the helpers then judge single positions
// against the navigation mesh, the solid colliders and a rectangle on the ground.
class StreetCharactersContentTest : public engine::testing::RuntimeFixture {
protected:
    void SetUp() override {
        game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
        std::string error;
        ASSERT_TRUE(runtime.Get<engine::Assets>().Install(error)) << error;
        ASSERT_TRUE(runtime.scenes.LoadNow("City"));
        for (const auto& object : runtime.objects()) {
            // Templates and objects already marked for destruction are not placed characters, and
            // counting them would distort the totals.
            if (object->isTemplate() || object->destroyRequested()) continue;
            if (auto* person = object->GetComponent<PublicCharacter>()) people.push_back(person);
        }
    }

    // Accepts a point when the mesh has a position within 0.6 of it; the position found is thrown
    // away.
    bool OnNavMesh(const Vector3& p) const {
        Vector3 onMesh;
        return runtime.Get<engine::Navigation>().SamplePosition(p, 0.6f, onMesh);
    }
    // No static solid collider where a person 0.35 m wide would stand at `p`.
    bool Clear(const Vector3& p) {
        // The sphere is centred 1 above the point, so for a point at height 0 it spans 0.65 to
        // 1.35. The ground underfoot therefore doesn't count as an obstacle, nor does anything
        // lower than 0.65.
        for (engine::Collider* c :
             runtime.Get<engine::Physics>().OverlapSphere(p + Vector3(0, 1.0f, 0), 0.35f)) {
            // Triggers don't block, which lets a character's own sight sphere pass, and colliders
            // attached to a rigidbody are left out because they aren't static.
            if (!c->isTrigger && !c->attachedRigidbody()) return false;
        }
        return true;
    }
    // Height is ignored and the bounds are exclusive: against kYard, x 113 with z -50 is outside,
    // while x 114 with z -50 is inside.
    static bool Inside(const Vector3& p, const float box[4]) {
        return p.x > box[0] && p.x < box[1] && p.z > box[2] && p.z < box[3];
    }

    // Non-owning pointers into the loaded scene's objects, filled by SetUp.
    std::vector<PublicCharacter*> people;
};

TEST_F(StreetCharactersContentTest, TheCityHasItsPeopleWhereTheyBelong) {
    int pedestrians = 0, snipers = 0;
    std::set<std::string> looks;
    std::vector<std::string> yard;
    for (PublicCharacter* person : people) {
        GameObject& object = person->gameObject();
        SCOPED_TRACE(object.name);
        EXPECT_EQ(object.transform().parent(), nullptr) << "a street character is top-level";
        const Vector3 at = object.transform().position();
        // The sniper flag is tested first, so a character with both flags is held to the sniper's
        // rules here, yet must still pass the soldier's equipment check further down.
        if (person->enemySniper) {
            ++snipers;
            EXPECT_EQ(object.tag, "Enemy");
            EXPECT_GT(at.y, 8.0f) << "on a roof";
        } else if (person->enemySoldier) {
            EXPECT_EQ(object.tag, "Enemy");
            EXPECT_TRUE(Inside(at, kYard)) << "soldiers guard the yard";
            for (const auto& point : person->points)
                EXPECT_TRUE(Inside(point->transform().position(), kYard));
            yard.push_back(object.name);
        } else {
            ++pedestrians;
            EXPECT_EQ(object.tag, "Public");
            EXPECT_GE(person->points.size(), 4u) << "a loop of several points";
            // Their meshes' colours tell them apart: the shirt is on the chest.
            const GameObject* chest = nullptr;
            // Searches all objects by root, so the chest may sit at any depth in the hierarchy.
            // This relies on the pedestrian being top-level: under a parent, the root would be
            // another object and no chest would be found.
            for (const auto& other : runtime.objects()) {
                if (other->name == "chestMesh" &&
                    &other->transform().root().gameObject() == &object)
                    chest = other.get();
            }
            ASSERT_NE(chest, nullptr);
            std::string colour, error;
            for (const auto& c : chest->components()) {
                // The renderer is found by type name and its colour kept as JSON text, which
                // serves as the key for comparing looks.
                if (c->type().name != "MeshRenderer") continue;
                auto value = engine::GetFieldJson(*c, "color", error);
                ASSERT_TRUE(value) << error;
                colour = value->dump();
            }
            // A set keeps each colour once, so 30 pedestrians sharing six colours give a size of
            // 6, just enough for the check below.
            looks.insert(colour);
        }
        const auto* sight = object.GetComponent<engine::SphereCollider>();
        // Fatal because sight is dereferenced next; a failure here ends the whole test, leaving
        // later characters unchecked.
        ASSERT_NE(sight, nullptr);
        EXPECT_TRUE(sight->isTrigger);
        EXPECT_NE(object.GetComponent<engine::Animator>(), nullptr);
        EXPECT_TRUE(person->bulletSpawnPoint && person->moneyPrefab);
        if (person->enemySoldier) {
            EXPECT_TRUE(person->weapon && person->bulletLinePrefab && person->cartridgeSpawnPoint);
        }
    }
    // Lower bounds, so adding characters to the City doesn't break the test, while removing too
    // many does.
    EXPECT_GE(pedestrians, 30);
    EXPECT_GE(snipers, 2);
    EXPECT_GE(looks.size(), 6u) << "pedestrians look alike";
    // Only these names are required; further soldiers may stand in the yard, and their order
    // doesn't matter.
    for (const char* name : {"YardSoldier1", "YardSoldier2", "YardSoldier3", "YardSoldier4"}) {
        EXPECT_NE(std::find(yard.begin(), yard.end(), name), yard.end()) << name;
    }
}

TEST_F(StreetCharactersContentTest, EveryPersonAndPatrolPointStandsOnTheNavmeshInTheOpen) {
    // With no characters the loop would check nothing and the test would pass, so an empty list
    // fails first.
    ASSERT_FALSE(people.empty());
    for (PublicCharacter* person : people) {
        SCOPED_TRACE(person->gameObject().name);
        const Vector3 at = person->transform().position();
        EXPECT_TRUE(OnNavMesh(at)) << at.x << ", " << at.y << ", " << at.z;
        EXPECT_TRUE(Clear(at)) << at.x << ", " << at.y << ", " << at.z;
        for (const auto& point : person->points) {
            // Checked before use, since an unset patrol point can't be asked for its position.
            ASSERT_TRUE(point);
            const Vector3 p = point->transform().position();
            EXPECT_TRUE(OnNavMesh(p)) << point->name;
            EXPECT_TRUE(Clear(p)) << point->name;
        }
    }
    // They walk: none is left standing off the mesh.
    StepSeconds(2.0f);
    // Matched by wording, so this text has to stay in step with the message that gets logged.
    EXPECT_FALSE(Logged("no navmesh near"));
}

}  // namespace
