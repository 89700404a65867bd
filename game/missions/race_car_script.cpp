/*
 * Turns the driven vehicle's trigger contacts into mission events. Update copies the selected
 * mission's id from MissionManager's class-wide field, and OnTriggerEnter looks that id up in the
 * mission table and lets its handler see the contact before the level scene's own tags are tried.
 * Independently of that, a contact with a marker tagged "Mission" opens the mission dialog. The
 * markers the car is inside are counted per collider, so entering and leaving have to be reported
 * in pairs.
 */
#include "game/missions/race_car_script.h"

#include "engine/physics/collider.h"
#include "game/missions/level2_manager.h"
#include "game/missions/mission_manager.h"
#include "game/missions/mission_table.h"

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

void RaceCarScript::OnTriggerEnter(engine::Collider& collider) {
    engine::GameObject& other = collider.gameObject();
    // The selected mission's contact first; the level scene's waypoints and end flag only when
    // it did not take this one.
    const MissionEntry* mission = FindMission(currentRace);
    // A missing table entry, an entry without a handler and a handler that returns false all lead
    // to the level scene's tags.
    const bool missionContact = mission && mission->contact && mission->contact(*this, other);
    if (!missionContact) LevelSceneContact(other);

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
        if (--it->colliders <= 0) markersInside_.erase(it);
        // Erasing invalidates the iterator, so the loop must end here. There is one entry per
        // marker, so nothing is left to find.
        return;
    }
}

void RaceCarScript::LevelSceneContact(engine::GameObject& other) {
    if (other.CompareTag("RaceWaypoint")) {
        log().Info("PointHit");
        statics<Level2Manager>().raceTimer += 5.0f;
        runtime().Destroy(other);
        statics<Level2Manager>().wayPointCount += 1;
    } else if (other.CompareTag("EndFlag")) {
        log().Info("GameEnd");
        runtime().Destroy(other);
        auto& level = statics<Level2Manager>();
        // Reaching the flag with 12 waypoints sets the failure, with 13 the completion.
        if (level.wayPointCount < 13) {
            level.wayPointFail = true;
        } else {
            level.mission2Complete = true;
        }
    }
}

bool RaceCarScript::EnterMarker(engine::GameObject& marker) {
    // Entries whose marker no longer exists are dropped first, since no exit can be matched to
    // them any more.
    std::erase_if(markersInside_, [](const MarkerContact& contact) { return !contact.marker; });
    for (MarkerContact& contact : markersInside_) {
        if (contact.marker.get() != &marker) continue;
        // With three colliders the count goes 1, 2, 3 and only the first returns true. Three exits
        // bring it to 0 and remove the entry.
        ++contact.colliders;
        return false;
    }
    markersInside_.push_back({engine::Ref<engine::GameObject>(marker), 1});
    return true;
}

}  // namespace game
