/*
 * Registers Race1 by handing its type info to the shared DescribeRace.
 */
#include "game/missions/race1.h"

namespace game {

void Race1::Describe(engine::TypeInfo<Race1>& t) {
    DescribeRace(t);
}

}  // namespace game
