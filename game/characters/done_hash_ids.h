#pragma once
// DoneHashIDs: the police animator's state and parameter names as integer ids, computed once.
// The police components address the animator by name; the table is kept for tools and for
// scenes that read the ids.

#include <cstdint>

#include "engine/core/engine.h"

namespace game {

class DoneHashIDs : public engine::Behaviour {
public:
    int32_t dyingState = 0;
    int32_t locomotionState = 0;
    int32_t shoutState = 0;
    int32_t deadBool = 0;
    int32_t speedFloat = 0;
    int32_t sneakingBool = 0;
    int32_t shoutingBool = 0;
    int32_t playerInSightBool = 0;
    int32_t shotFloat = 0;
    int32_t aimWeightFloat = 0;
    int32_t angularSpeedFloat = 0;
    int32_t openBool = 0;

    void Awake();

    static void Describe(engine::TypeInfo<DoneHashIDs>& t);
};

}  // namespace game
