#pragma once
// RigCatchUp: beside a follow rig (FollowTarget) on its root. The rig eases toward its
// target, which is right for a walking player but not for one put down somewhere else at once
// (out of a car, at a mission's start): then the rig would fly across the city to it. When
// the target is more than `snapDistance` from the rig, the rig is put on the target.

#include "engine/core/engine.h"

namespace game {

class RigCatchUp : public engine::Behaviour {
public:
    float snapDistance = 6.0f;  // [Units: m] farther than a step's follow lag ever gets

    void LateUpdate();

    static void Describe(engine::TypeInfo<RigCatchUp>& t);
};

}  // namespace game
