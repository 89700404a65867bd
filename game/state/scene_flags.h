#pragma once
// Class-wide fields that the world scripts of this layer raise for components above it: the
// van's end point and the parking areas for the van mission and the van level, the finish
// flag for the way-point race level. Mission1, Level1Manager and Level2Manager keep their
// class-wide fields under these keys (engine::Runtime::statics), so the scripts set them
// without knowing the missions; the fields keep their owners' names in scenes, scenarios and
// the state hash ("Level1Manager.vanEnd").

namespace game {

// Mission1's class-wide fields.
struct Mission1Flags {
    struct Statics {
        bool vanEnd = false;    // raised by the van at its end point; nothing here reads it
        int mission1Stage = 0;  // 0 following, 2 van stopped, 3 on foot at the stop, 4 in the
                                // yard, 5 soldiers dead, 6 out of the yard (no step sets 1)
        bool finished = false;  // cleared by Reset; nothing else uses it
    };
};

// Level1Manager's class-wide fields.
struct Level1Flags {
    struct Statics {
        int mission1Stage = 0;  // 0 to 4; the parking areas write 3 and 4
        bool vanEnd = false;    // the yellow van has reached the end of its route
    };
};

// Level2Manager's class-wide fields.
struct Level2Flags {
    struct Statics {
        float raceTimer = 0.0f;         // [Units: s] the countdown; the race trigger adds to it
        int wayPointCount = 0;          // way points collected
        bool wayPointFail = false;      // the finish was reached with too few way points
        bool mission2Complete = false;  // the finish was reached with enough way points
    };
};

}  // namespace game
