#pragma once
// Race4: street race 4, a timed waypoint race (see TimedRace).

#include "game/missions/timed_race.h"
#include "game/state/saved_progress.h"

namespace game {

class Race4 : public TimedRace<Race4> {
public:
    using Statics = TimedRaceStatics<12>;
    static constexpr TimedRaceMember kMember{
        .missionId = "Race4",
        .countdown = 10.0f,
        .waypointTotal = 13.0f,
        .header = "Street Race 4",
        .bestTimeKey = keys::kRace4Best,
        .startLog = {},  // race 4 writes no line when it is created
        .finishLog = "Race 4 finished",
    };

    static void Describe(engine::TypeInfo<Race4>& t);
};

}  // namespace game
