/*
 * Supplies the behaviour of each mission as a row of texts and function pointers, so the manager
 * and the car script can act on an id without branching on it. The start and reset functions call
 * back into the manager for the shared steps and into the mission's component for its own. Contact
 * functions write the class-wide statics of a race, which its component reads on its own clock.
 * Templates stamp out the functions for missions that differ only in type, manager field and
 * contact names.
 */
#include "game/missions/mission_table.h"

#include <array>

#include "game/missions/mission1.h"
#include "game/missions/mission2.h"
#include "game/missions/mission_manager.h"
#include "game/missions/race1.h"
#include "game/missions/race2.h"
#include "game/missions/race3.h"
#include "game/missions/race4.h"
#include "game/missions/race_car_script.h"

namespace game {

namespace {

constexpr std::string_view kRaceOffer =
    "Follow the waypoints, be fast and dont look back, get in a car quick the clock is ticking!";

// The object of a mission component, or none.
engine::Ref<engine::GameObject> ObjectOf(const engine::Component* mission) {
    // A missing component becomes an empty reference, which ActivateMission refuses, so the start
    // functions need no null check of their own.
    return mission ? engine::Ref<engine::GameObject>(mission->gameObject()) : nullptr;
}

// The early return also guards the call through mission1 below, since a missing component never
// gets past ActivateMission. The mission is started before the player is taken out of the vehicle.
bool StartMission1(MissionManager& manager) {
    if (!manager.ActivateMission(ObjectOf(manager.mission1.get()))) return false;
    manager.mission1->StartMission();
    manager.ExitVehicleForMission();
    return true;
}

bool StartMission2(MissionManager& manager) {
    if (!manager.ActivateMission(ObjectOf(manager.mission2.get()))) return false;
    // Mission 2 starts itself when its object is first activated.
    manager.ExitVehicleForMission();
    return true;
}

// Activates a race's mission object and starts its race.
template <class Race, engine::Ref<Race> MissionManager::*kRace>
bool StartRace(MissionManager& manager) {
    const engine::Ref<Race>& race = manager.*kRace;
    // Has to come before StartMission: it returns false for an unset race, so the reference is
    // only followed when it holds a component.
    if (!manager.ActivateMission(ObjectOf(race.get()))) return false;
    race->StartMission();
    return true;
}

// Resets a mission (a race or mission 1) and shows the markers again.
template <class Mission, engine::Ref<Mission> MissionManager::*kMission>
bool ResetAndShowMarkers(MissionManager& manager) {
    const engine::Ref<Mission>& mission = manager.*kMission;
    // An unset mission ends the finish here, before the markers are shown; a row with no reset
    // function lets the finish go on.
    if (!mission) return false;
    mission->Reset();
    return manager.ShowMissionPoints();
}

// What a timed race's contacts are named; an empty finish log writes nothing.
struct TimedRaceNames {
    std::string_view waypointTag;
    std::string_view finishName;
    std::string_view finishLog;
};
// These are passed to TimedRaceContact as reference template arguments, so they have to be objects
// with static storage and cannot be temporaries or locals.
constexpr TimedRaceNames kRace1Names{"Race1Waypoint", "Race1Finish", ""};
constexpr TimedRaceNames kRace3Names{"Race3Waypoint", "Race3Finish", "Race 3 Finished"};
constexpr TimedRaceNames kRace4Names{"Race4Waypoint", "Race4Finish", "Race 4 Finished"};

// A timed race's waypoint or finish; every contact is the race's, even one that is neither.
template <class Race, const TimedRaceNames& kNames>
bool TimedRaceContact(RaceCarScript& car, engine::GameObject& other) {
    // Works on the race's class-wide values, not on a component, so a contact counts even if the
    // manager holds no reference to that race.
    auto& race = car.statics<Race>();
    // The tag is tested first, so an object tagged as a waypoint never finishes the race, whatever
    // its name. With a timer of 10 and a count of 12, one waypoint leaves 15 and 11.
    if (other.CompareTag(kNames.waypointTag)) {
        race.timer += 5.0f;
        race.waypointCount -= 1.0f;
        other.SetActive(false);
        if (car.missionManager) car.missionManager->WaypointSound();
    } else if (other.name == kNames.finishName) {
        if (!kNames.finishLog.empty()) car.log().Info(kNames.finishLog);
        race.finished = true;
        other.SetActive(false);
    }
    return true;
}

// The carpark race takes only its finish; other contacts go on to the level scene's checks.
bool Race2Contact(RaceCarScript& car, engine::GameObject& other) {
    if (other.name != "Race2Finish") return false;
    car.log().Info("Race 2 Finished");
    car.statics<Race2>().finished = true;
    other.SetActive(false);
    return true;
}

// The array's size follows from its rows, and their order is the order callers of MissionTable
// see. Each id has to be unique, because a lookup stops at the first match.
constexpr std::array kMissions{
    MissionEntry{"Race1",
                 {"Start Race?", kRaceOffer},
                 &StartRace<Race1, &MissionManager::race1>,
                 &ResetAndShowMarkers<Race1, &MissionManager::race1>,
                 &TimedRaceContact<Race1, kRace1Names>},
    MissionEntry{"Race2",
                 {"Start Long Race?", "Turn around and drive fast in a straight line"},
                 &StartRace<Race2, &MissionManager::race2>,
                 &ResetAndShowMarkers<Race2, &MissionManager::race2>,
                 &Race2Contact},
    MissionEntry{"Race3",
                 {"Start Race?", kRaceOffer},
                 &StartRace<Race3, &MissionManager::race3>,
                 &ResetAndShowMarkers<Race3, &MissionManager::race3>,
                 &TimedRaceContact<Race3, kRace3Names>},
    MissionEntry{"Race4",
                 {"Start Race?", kRaceOffer},
                 &StartRace<Race4, &MissionManager::race4>,
                 &ResetAndShowMarkers<Race4, &MissionManager::race4>,
                 &TimedRaceContact<Race4, kRace4Names>},
    MissionEntry{
        "Mission1",
        {"Start Mission?", "The driver leaving the hotel triggers a memory. Follow him carefully."},
        &StartMission1,
        &ResetAndShowMarkers<Mission1, &MissionManager::mission1>,
        nullptr},
    // Mission 2 is never reset: the markers stay hidden after it.
    MissionEntry{"Mission2",
                 {"Start Mission?",
                  "Most Wanted. The cops are onto you. They are coming!! Shoot or be shot!"},
                 &StartMission2,
                 nullptr,
                 nullptr},
};

}  // namespace

// The span looks into a constant with static storage, so it and pointers to its rows stay valid
// for the whole run.
std::span<const MissionEntry> MissionTable() {
    return kMissions;
}

// Returns the address of the row itself, not a copy, so callers may compare results by pointer. An
// empty id matches no row and gives null like any other unknown one.
const MissionEntry* FindMission(std::string_view missionId) {
    for (const MissionEntry& mission : kMissions) {
        if (mission.id == missionId) return &mission;
    }
    return nullptr;
}

// On an unknown id the caller's offer is left untouched. The texts copied on success are views of
// string literals and so do not expire.
bool FindMissionOffer(std::string_view missionId, MissionOffer& offer) {
    const MissionEntry* mission = FindMission(missionId);
    if (!mission) return false;
    offer = mission->offer;
    return true;
}

}  // namespace game
