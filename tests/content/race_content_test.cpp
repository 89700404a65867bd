// The races as the city holds them: each race's mission object with its gates and finish,
// waiting inactive for its start, and every panel and label the race writes to.

#include <gtest/gtest.h>

#include <string>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/assets/field_values.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/testing/runtime_fixture.h"
#include "game/missions/mission_manager.h"
#include "game/missions/race1.h"
#include "game/missions/race2.h"
#include "game/missions/race3.h"
#include "game/missions/race4.h"
#include "game/register.h"

namespace {

using engine::GameObject;

// Each test gets a new fixture object, so City is loaded afresh for it and no test sees another's
// changes. The helpers report through gtest expectations instead of returning a result, except
// IsTrigger.
class RaceContentTest : public engine::testing::RuntimeFixture {
protected:
    game::MissionManager* manager = nullptr;

    void SetUp() override {
        // Registered before the scene is loaded, so that the game's component types are known when
        // City's objects are built.
        game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
        std::string error;
        ASSERT_TRUE(runtime.Get<engine::Assets>().Install(error)) << error;
        ASSERT_TRUE(runtime.scenes.LoadNow("City"));
        manager = runtime.FindObjectOfType<game::MissionManager>();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use manager
        // without a null check.
        ASSERT_NE(manager, nullptr);
    }

    // Looks at the first collider only; an object without colliders counts as not a trigger.
    static bool IsTrigger(const GameObject& object) {
        const auto colliders = object.GetComponents<engine::Collider>();
        return !colliders.empty() && colliders.front()->isTrigger;
    }

    // Fields are read by name through the base component, so one list serves every race type. A
    // name that can't be read ends the helper at the ASSERT, while an unset reference is reported
    // and the loop goes on.
    void ExpectPanelsSet(const engine::Component& race) {
        for (const char* field :
             {"gamePanel", "missionFinishPanel", "missionPanel", "playerControlsPanel",
              "vehicleControlsPanel", "missionHeader", "missionText", "time", "bestTime", "endTime",
              "endBestTime", "missionCompleteHeader", "missionCompleteText"}) {
            std::string error;
            auto value = engine::GetFieldJson(race, field, error);
            ASSERT_TRUE(value) << error;
            EXPECT_FALSE(value->is_null()) << race.type().name << "." << field << " is not set";
        }
    }

    // A timed race: its gates (tagged, triggers) and the finish, all direct children of its
    // inactive mission object, and no gate of that race anywhere else.
    template <class Race>
    void ExpectTimedRace(const engine::Ref<Race>& race) {
        const game::TimedRaceMember& member = Race::kMember;
        SCOPED_TRACE(std::string(member.missionId));
        // A fatal assertion returns from this helper only, so the test still goes on to the next
        // race.
        ASSERT_TRUE(race);
        EXPECT_FALSE(race->gameObject().activeSelf()) << "a race's gates exist only while it runs";
        ExpectPanelsSet(*race);
        // An id of "Race1", for example, gives the tag "Race1Waypoint" and the finish name
        // "Race1Finish".
        const std::string tag = std::string(member.missionId) + "Waypoint";
        const std::string finish = std::string(member.missionId) + "Finish";
        int gates = 0, finishes = 0;
        for (engine::Transform* child : race->transform().children()) {
            const GameObject& object = child->gameObject();
            // The tag is tested before the name, so a tagged child that also bears the finish's
            // name leaves finishes at 0.
            if (object.tag == tag) {
                ++gates;
                EXPECT_TRUE(IsTrigger(object)) << object.name;
                EXPECT_NE(object.name, finish)
                    << "a gate named as the finish counts as a gate only";
            } else if (object.name == finish) {
                ++finishes;
                EXPECT_TRUE(IsTrigger(object)) << object.name;
            }
        }
        EXPECT_EQ(gates, static_cast<int>(member.waypointTotal));
        EXPECT_EQ(finishes, 1);
        // Counts the tag over the whole scene, templates aside: with 10 gates under the mission
        // object and one stray elsewhere, this gives 11 against 10.
        int tagged = 0;
        for (const auto& object : runtime.objects())
            tagged += !object->isTemplate() && object->tag == tag;
        EXPECT_EQ(tagged, gates)
            << "every gate of the race is one of its mission object's children";
    }
};

TEST_F(RaceContentTest, EachTimedRaceHoldsItsGatesAndItsFinish) {
    ExpectTimedRace(manager->race1);
    ExpectTimedRace(manager->race3);
    ExpectTimedRace(manager->race4);
}

TEST_F(RaceContentTest, TheCarparkRaceEndsOnTheRoof) {
    ASSERT_TRUE(manager->race2);
    GameObject& raceObject = manager->race2->gameObject();
    EXPECT_FALSE(raceObject.activeSelf());
    ExpectPanelsSet(*manager->race2);
    // Fatal, because GetChild(0) below needs a child to exist.
    ASSERT_EQ(raceObject.transform().childCount(), 1u);
    GameObject& finish = raceObject.transform().GetChild(0).gameObject();
    EXPECT_EQ(finish.name, "Race2Finish");
    EXPECT_TRUE(IsTrigger(finish));

    auto& physics = runtime.Get<engine::Physics>();
    physics.SyncTransforms();
    engine::RaycastHit below;
    // The ray starts 1 above the finish and is 2 long, so it ends 1 below: a finish at height 20
    // is probed from 21 down to 19.
    ASSERT_TRUE(physics.Raycast(finish.transform().position() + engine::Vector3{0, 1, 0},
                                engine::vec3::down, below, 2.0f));
    EXPECT_EQ(below.collider->gameObject().name, "CarParkRoof");
}

}  // namespace
