#pragma once
// Class-wide progress of the missions, races and level scenes: what the race triggers and the
// world scripts write while the mission components run their own clocks. The components
// themselves (clocks, stages, panels) grow on these classes.

#include <string_view>

#include "engine/core/engine.h"

namespace game {

// Races 1, 3 and 4 share one design; each class keeps its own class-wide fields.
template <int kRace>
struct TimedRaceStatics {
    bool finished = false;
    float timer = 0.0f;
    // Before the race's component is created the class holds its own start value.
    float waypointCount = kRace == 1 ? 10.0f : 12.0f;
};

class Race1 : public engine::Behaviour {
public:
    using Statics = TimedRaceStatics<1>;
    static void Describe(engine::TypeInfo<Race1>& t);
};

class Race3 : public engine::Behaviour {
public:
    using Statics = TimedRaceStatics<3>;
    static void Describe(engine::TypeInfo<Race3>& t);
};

class Race4 : public engine::Behaviour {
public:
    using Statics = TimedRaceStatics<4>;
    static void Describe(engine::TypeInfo<Race4>& t);
};

class Race2 : public engine::Behaviour {
public:
    struct Statics {
        bool finished = false;
    };
    static void Describe(engine::TypeInfo<Race2>& t);
};

// Calls a mission component's operation by name ("StartMission", "Reset") on `object`.
// False, with nothing done, when the object has no component of that type or the type has
// no such operation yet.
bool CallMissionOperation(engine::GameObject& object, std::string_view typeName,
                          std::string_view operation);

}  // namespace game
