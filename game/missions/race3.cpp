/*
 * Registers Race3 by handing its type info to the shared DescribeRace.
 */
#include "game/missions/race3.h"

namespace game {

void Race3::Describe(engine::TypeInfo<Race3>& t) {
    DescribeRace(t);
}

}  // namespace game
