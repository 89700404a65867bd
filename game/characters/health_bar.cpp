#include "game/characters/health_bar.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/characters/done_player_health.h"

namespace game {

void HealthBar::Describe(engine::TypeInfo<HealthBar>& t) {
    t.Name("HealthBar");
    t.Field("cachedY", &HealthBar::cachedY);
    t.Field("minXValue", &HealthBar::minXValue);
    t.Field("maxXValue", &HealthBar::maxXValue);
    t.Field("maxHealth", &HealthBar::maxHealth);
    t.Field("currenthealth", &HealthBar::currenthealth);
    t.Field("healthTransform", &HealthBar::healthTransform);
    t.Field("healthText", &HealthBar::healthText);
    t.Field("visualHealth", &HealthBar::visualHealth);
    t.Field("player", &HealthBar::player);
    // The bar divides by it.
    t.Check([](const HealthBar& bar) -> std::string {
        return bar.maxHealth > 0.0f ? "" : "maxHealth must be above 0";
    });
}

void HealthBar::Start() {
    if (healthTransform) {
        const engine::Vector3 start = healthTransform->position();
        cachedY = start.y;
        maxXValue = start.x;
        minXValue = start.x - healthTransform->screenRect().width;
    }
    currenthealth = maxHealth;
}

static int Channel(float value) {
    return std::clamp(static_cast<int>(value), 0, 255);
}

HealthBar::Rgba HealthBar::HealthColour(float health, float maxHealth) {
    const float half = maxHealth * 0.5f;
    if (health > half)
        return {Channel(MapValues(health, half, maxHealth, 200.0f, 0.0f)), 200, 0, 255};
    return {255, Channel(MapValues(health, 0.0f, half, 0.0f, 200.0f)), 0, 255};
}

void HealthBar::Update() {
    const auto* health = player ? player->GetComponent<DonePlayerHealth>() : nullptr;
    if (!health) return;
    currenthealth = health->health;

    if (healthText) {
        // Halves go to the even neighbour (the default rounding mode).
        healthText->text =
            currenthealth > 0.0f
                ? "Health: " + std::to_string(static_cast<long long>(std::nearbyint(currenthealth)))
                : "Health: 0";
    }
    if (healthTransform) {
        healthTransform->SetPosition(
            {MapValues(currenthealth, 0.0f, maxHealth, minXValue, maxXValue), cachedY, 0.0f});
    }
    if (visualHealth) {
        const Rgba c = HealthColour(currenthealth, maxHealth);
        visualHealth->color = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    }
}

}  // namespace game
