/*
 * Any collision turns on gravity for the light's own body, if it has one.
 */
#include "game/state/traffic_light.h"

#include "engine/physics/rigidbody.h"

namespace game {

void TrafficLight::OnCollisionEnter(engine::Collision&) {
    if (auto* body = GetComponent<engine::Rigidbody>()) body->useGravity = true;
}

}  // namespace game
