/*
 * Supplies the constants and class-wide fields that make the shared timed race into Race3.
 */
#pragma once
// Race3: street race 3, a timed waypoint race (see TimedRace).

#include "game/missions/timed_race.h"
#include "game/state/saved_progress.h"

namespace game {

class Race3 : public TimedRace<Race3> {
public:
    using Statics = TimedRaceStatics<12>;
    // RaceCarScript adds 5 s per waypoint, so taking all 12 stretches the 10 s countdown to 70 s.
    static constexpr TimedRaceMember kMember{
        .missionId = "Race3",
        .countdown = 10.0f,
        .waypointTotal = 12.0f,
        .header = "Street Race 3",
        .bestTimeKey = keys::kRace3Best,
        .startLog = "On Start : Race 3",
        .finishLog = "Race 3 finished",
    };

    static void Describe(engine::TypeInfo<Race3>& t);
};

}  // namespace game
