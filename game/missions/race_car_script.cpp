/*
 * Turns the driven vehicle's trigger contacts into changes of the races' and the level's
 * class-wide fields. Update copies the selected mission's name each frame, and OnTriggerEnter uses
 * that copy to pick which race a contact counts for. The race components read the fields in their
 * own Update, so nothing here calls them directly. Mission markers are handled apart, with enter
 * and exit contacts counted in pairs.
 */
#include "game/missions/race_car_script.h"

#include "engine/physics/collider.h"
#include "game/missions/level2_manager.h"
#include "game/missions/mission_manager.h"
#include "game/missions/race1.h"
#include "game/missions/race2.h"
#include "game/missions/race3.h"
#include "game/missions/race4.h"

namespace game {

void RaceCarScript::Describe(engine::TypeInfo<RaceCarScript>& t) {
    t.Name("RaceCarScript");
    t.Field("currentRace", &RaceCarScript::currentRace);
    t.Field("missionManager", &RaceCarScript::missionManager);
}

void RaceCarScript::Awake() {
    engine::GameObject* managerObject = runtime().Find("MissionManager");
    missionManager = managerObject ? managerObject->GetComponent<MissionManager>() : nullptr;
}

void RaceCarScript::Update() {
    currentRace = statics<MissionManager>().currentSelectdMission;
}

template <class Race>
void RaceCarScript::TimedRaceContact(engine::GameObject& other, std::string_view waypointTag,
                                     std::string_view finishName, const char* finishLog) {
    auto& race = statics<Race>();
    if (other.CompareTag(waypointTag)) {
        race.timer += 5.0f;
        race.waypointCount -= 1.0f;
        // Switched off and not destroyed, so that ResetRaceObject can bring it back for the next
        // run.
        other.SetActive(false);
        if (missionManager) missionManager->WaypointSound();
    } else if (other.name == finishName) {
        if (finishLog) log().Info(finishLog);
        // Set however many waypoints are left; the race's FinishRace judges the count.
        race.finished = true;
        other.SetActive(false);
    }
}

void RaceCarScript::OnTriggerEnter(engine::Collider& collider) {
    engine::GameObject& other = collider.gameObject();
    // One branch of the chain runs: the first whose condition holds.
    if (currentRace == "Race1") {
        TimedRaceContact<Race1>(other, "Race1Waypoint", "Race1Finish", nullptr);
    } else if (currentRace == "Race2" && other.name == "Race2Finish") {
        // Race2 tests the finish's name in the branch condition, so its other contacts go on to
        // the RaceWaypoint and EndFlag tests; the timed races' branches stop theirs.
        log().Info("Race 2 Finished");
        statics<Race2>().finished = true;
        other.SetActive(false);
    } else if (currentRace == "Race3") {
        TimedRaceContact<Race3>(other, "Race3Waypoint", "Race3Finish", "Race 3 Finished");
    } else if (currentRace == "Race4") {
        TimedRaceContact<Race4>(other, "Race4Waypoint", "Race4Finish", "Race 4 Finished");
    } else if (other.CompareTag("RaceWaypoint")) {
        log().Info("PointHit");
        statics<Level2Manager>().raceTimer += 5.0f;
        runtime().Destroy(other);
        statics<Level2Manager>().wayPointCount += 1;
    } else if (other.CompareTag("EndFlag")) {
        log().Info("GameEnd");
        runtime().Destroy(other);
        auto& level = statics<Level2Manager>();
        // Twelve waypoints still fail the level; the thirteenth completes it.
        if (level.wayPointCount < 13) {
            level.wayPointFail = true;
        } else {
            level.mission2Complete = true;
        }
    }

    // Outside the chain above, so a marker is recognised whichever race is selected.
    if (other.CompareTag("Mission")) {
        if (!EnterMarker(other)) return;
        log().Info("Entered Mission");
        // With no mission manager in the scene a marker offers nothing.
        if (!missionManager) return;
        missionManager->MissionDialogActive(other.name);
        statics<MissionManager>().missionStart = true;
    }
}

void RaceCarScript::OnTriggerExit(engine::Collider& collider) {
    engine::GameObject& other = collider.gameObject();
    for (auto it = markersInside_.begin(); it != markersInside_.end(); ++it) {
        if (it->marker.get() != &other) continue;
        // Returning right after the erase matters, as the iterator is no longer valid.
        if (--it->colliders <= 0) markersInside_.erase(it);
        return;
    }
}

// Three colliders entering one marker count 1, 2, 3 and only the first returns true; the exits
// count back to 0, which removes the entry and lets the marker offer again. Entries whose marker
// is gone are dropped first.
bool RaceCarScript::EnterMarker(engine::GameObject& marker) {
    std::erase_if(markersInside_, [](const MarkerContact& contact) { return !contact.marker; });
    for (MarkerContact& contact : markersInside_) {
        if (contact.marker.get() != &marker) continue;
        ++contact.colliders;
        return false;
    }
    markersInside_.push_back({engine::Ref<engine::GameObject>(marker), 1});
    return true;
}

}  // namespace game
