/*
 * Each update passes the driven vehicle's horizontal speed to Label and puts the result in the
 * text. It returns early, leaving the old text, when the text, the vehicle or its body is missing.
 */
#include "game/state/speedometer.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/core/runtime.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/text.h"
#include "game/state/game_manager.h"

namespace game {

void Speedometer::Describe(engine::TypeInfo<Speedometer>& t) {
    t.Name("Speedometer");
    t.Field("speedText", &Speedometer::speedText);
}

std::string Speedometer::Label(float metresPerSecond) {
    // A speed that is not finite becomes 0, because lround has no usable result for it. 15 m/s
    // gives 54.
    const float kmh = std::isfinite(metresPerSecond) ? std::abs(metresPerSecond) * 3.6f : 0.0f;
    return fmt::format("{} km/h", static_cast<int>(std::lround(kmh)));
}

void Speedometer::Update() {
    if (!speedText) return;
    const GameManager::Statics& game = statics<GameManager>();
    if (!game.inVehicle || !game.vehicle) return;
    const auto* body = game.vehicle->GetComponent<engine::Rigidbody>();
    if (!body) return;
    const engine::Vector3 v = body->velocity();
    speedText->text = Label(std::sqrt(v.x * v.x + v.z * v.z));
}

}  // namespace game
