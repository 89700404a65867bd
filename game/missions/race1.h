/*
 * Supplies the constants and class-wide fields that make the shared timed race into Race1.
 */
#pragma once
// Race1: street race 1, a timed waypoint race (see TimedRace).

#include "game/missions/timed_race.h"
#include "game/state/saved_progress.h"

namespace game {

class Race1 : public TimedRace<Race1> {
public:
    using Statics = TimedRaceStatics<10>;
    // RaceCarScript adds 5 s per waypoint, so taking all 13 stretches the 15 s countdown to 80 s.
    static constexpr TimedRaceMember kMember{
        .missionId = "Race1",
        .countdown = 15.0f,
        .waypointTotal = 13.0f,
        .header = "Street Race 1",
        .bestTimeKey = keys::kRace1Best,
        .startLog = "On Start : Race 1",
        .finishLog = "Race 1 finished",
    };

    static void Describe(engine::TypeInfo<Race1>& t);
};

}  // namespace game
