#pragma once
// The turn shared by the orbit rigs: smooth the raw speeds, yaw the rig, tilt the pivot.

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace game::orbit {

template <class Rig>
void ApplyTurn(Rig& rig, float deltaTime) {
    if (rig.turnSmoothing > 0.0f) {
        rig.smoothX = engine::SmoothDamp(rig.smoothX, rig.x, rig.smoothXVelocity, rig.turnSmoothing,
                                         deltaTime);
        rig.smoothY = engine::SmoothDamp(rig.smoothY, rig.y, rig.smoothYVelocity, rig.turnSmoothing,
                                         deltaTime);
    } else {
        rig.smoothX = rig.x;
        rig.smoothY = rig.y;
    }
    rig.lookAngle += rig.smoothX * rig.turnSpeed;
    rig.transform().SetRotation(engine::Euler(0.0f, rig.lookAngle, 0.0f));

    // Dragging up tilts the view up, which lowers the tilt.
    rig.tiltAngle -= rig.smoothY * rig.turnSpeed;
    rig.tiltAngle = engine::Clamp(rig.tiltAngle, -rig.tiltMin, rig.tiltMax);
    if (rig.pivot)
        rig.pivot->transform().SetLocalRotation(engine::Euler(rig.tiltAngle, 0.0f, 0.0f));
}

// Eases the rig's position toward the target's by clamp(moveSpeed x deltaTime, 0, 1).
template <class Rig>
void FollowPosition(Rig& rig, float deltaTime) {
    if (!rig.target) return;
    const float f = engine::Clamp(rig.moveSpeed * deltaTime, 0.0f, 1.0f);
    engine::Transform& t = rig.transform();
    const engine::Vector3 position = t.position();
    t.SetPosition(position + (rig.target->transform().position() - position) * f);
}

}  // namespace game::orbit
