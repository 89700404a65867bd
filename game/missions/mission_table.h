#pragma once
// The game's missions in one ordered table: per mission id, its offer, what starting it
// does, what resetting it does when its result panel closes, and what the driven car's
// contacts do while it is selected. The mission manager and the race car script read it; a
// new mission is a new row here (see CONTRIBUTING.md).

#include <span>
#include <string_view>

#include "engine/core/engine.h"

namespace game {

class MissionManager;
class RaceCarScript;

// The offer dialog's texts of a mission.
struct MissionOffer {
    std::string_view header;
    std::string_view text;
};

struct MissionEntry {
    // The marker's name and the value of `MissionManager::Statics::currentSelectdMission`.
    std::string_view id;
    MissionOffer offer;
    // Run by `MissionStart`; false when a step could not run (the start ends there).
    bool (*start)(MissionManager& manager);
    // Run by `MissionFinished`; false when a step could not run (the finish ends there).
    // None: nothing is reset, the markers stay hidden and the finish goes on.
    bool (*reset)(MissionManager& manager);
    // The driven car entering `other` while this mission is selected; true when the contact
    // was this mission's (the level scene's waypoints and end flag are then not looked at).
    // None: the mission takes no contacts.
    bool (*contact)(RaceCarScript& car, engine::GameObject& other);
};

// Every mission, in the catalogue's order.
std::span<const MissionEntry> MissionTable();

// The row of a mission id, by exact, case-sensitive comparison; null for any other id.
const MissionEntry* FindMission(std::string_view missionId);

// The offer dialog's texts of a mission id; false for an id outside the table.
bool FindMissionOffer(std::string_view missionId, MissionOffer& offer);

}  // namespace game
