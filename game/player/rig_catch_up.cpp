/*
 * Moves the rig straight onto its target in the late step once they are more than snapDistance
 * apart; up to that distance the rig's own easing is left alone.
 */
#include "game/player/rig_catch_up.h"

#include "engine/core/runtime.h"
#include "game/player/follow_target.h"

namespace game {

void RigCatchUp::Describe(engine::TypeInfo<RigCatchUp>& t) {
    t.Name("RigCatchUp");
    t.Field("snapDistance", &RigCatchUp::snapDistance, {0, 10000});
}

void RigCatchUp::LateUpdate() {
    const auto* rig = GetComponent<FollowTarget>();
    if (!rig || !rig->target) return;
    const engine::Vector3 at = rig->target->transform().position();
    if (engine::Distance(transform().position(), at) > snapDistance) transform().SetPosition(at);
}

}  // namespace game
