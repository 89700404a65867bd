/*
 * Registers Race4 by handing its type info to the shared DescribeRace.
 */
#include "game/missions/race4.h"

namespace game {

void Race4::Describe(engine::TypeInfo<Race4>& t) {
    DescribeRace(t);
}

}  // namespace game
