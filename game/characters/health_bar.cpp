#include "game/characters/health_bar.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/characters/done_player_health.h"

namespace game {

void HealthBar::Describe(engine::TypeInfo<HealthBar>& t) {
    t.Name("HealthBar");
    t.Field("cachedY", &HealthBar::cachedY, {-1e6, 1e6});
    t.Field("minXValue", &HealthBar::minXValue, {-1e6, 1e6});
    t.Field("maxXValue", &HealthBar::maxXValue, {-1e6, 1e6});
    t.Field("maxHealth", &HealthBar::maxHealth, {0.001, 1e6});
    t.Field("currenthealth", &HealthBar::currenthealth, {-1e6, 1e6});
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
        // The bar's placement in the scene counts as full, and empty lies one bar width to the
        // left: x 300 with width 200 gives the range 100 to 300.
        cachedY = start.y;
        maxXValue = start.x;
        minXValue = start.x - healthTransform->screenRect().width;
    }
    currenthealth = maxHealth;
}

// Clamped before the conversion: a health far beyond the bar's range (or NaN) maps to a value
// no int holds.
static int Channel(float value) {
    if (!(value > 0.0f)) return 0;
    return static_cast<int>(std::min(value, 255.0f));
}

// Two ramps split at half health. Above it red rises as health falls: 62.5 of 100 gives 12.5 *
// -200 / 50 + 200 = 150. At half and below red is 255 and green falls from 200 to 0.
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
        // Printed as a float, so that no health is too large for the text.
        healthText->text = currenthealth > 0.0f
                               ? fmt::format("Health: {:.0f}", std::nearbyint(currenthealth))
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
