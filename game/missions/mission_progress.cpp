/*
 * Registers the timed races' class-wide fields by name through one shared template, Race2 with its
 * finish flag alone, and calls a mission component's operation by type and operation name. The
 * lookup takes the first matching component and looks no further, even when that type lacks the
 * operation.
 */
#include "game/missions/mission_progress.h"

namespace game {

template <class Race>
static void DescribeTimedRace(engine::TypeInfo<Race>& t, const char* name) {
    using S = typename Race::Statics;
    t.Name(name);
    t.Static("finished", &S::finished);
    t.Static("timer", &S::timer);
    t.Static("waypointCount", &S::waypointCount);
}

void Race1::Describe(engine::TypeInfo<Race1>& t) { DescribeTimedRace(t, "Race1"); }
void Race3::Describe(engine::TypeInfo<Race3>& t) { DescribeTimedRace(t, "Race3"); }
void Race4::Describe(engine::TypeInfo<Race4>& t) { DescribeTimedRace(t, "Race4"); }

void Race2::Describe(engine::TypeInfo<Race2>& t) {
    t.Name("Race2");
    t.Static("finished", &Statics::finished);
}

bool CallMissionOperation(engine::GameObject& object, std::string_view typeName,
                          std::string_view operation) {
    for (const auto& component : object.components()) {
        // A component already marked for destruction is passed over, so a live one of the same
        // type behind it can still get the call.
        if (component->destroyRequested() || component->type().name != typeName) continue;
        const engine::OperationInfo* op = component->type().FindOperation(operation);
        if (!op) return false;
        op->call(*component, {});
        return true;
    }
    return false;
}

}  // namespace game
