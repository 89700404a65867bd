#pragma once
// HealthBar: shows the player's health as a label, as a bar that slides left as health falls
// and as a colour from green through yellow to red.

#include "engine/core/engine.h"

namespace engine {
class Image;
class RectTransform;
class Text;
}  // namespace engine

namespace game {

class HealthBar : public engine::Behaviour {
public:
    float cachedY = 0.0f;
    float minXValue = 0.0f;
    float maxXValue = 0.0f;
    float maxHealth = 100.0f;  // [Limit: > 0] health shown as a full bar
    float currenthealth = 0.0f;
    engine::Ref<engine::RectTransform> healthTransform;
    engine::Ref<engine::Text> healthText;
    engine::Ref<engine::Image> visualHealth;
    engine::Ref<engine::GameObject> player;

    void Start();
    void Update();

    static float MapValues(float x, float inMin, float inMax, float outMin, float outMax) {
        return (x - inMin) * (outMax - outMin) / (inMax - inMin) + outMin;
    }
    // The bar's colour channels (0..255) for a health value.
    struct Rgba {
        int r, g, b, a;
        friend bool operator==(const Rgba&, const Rgba&) = default;
    };
    static Rgba HealthColour(float health, float maxHealth);

    static void Describe(engine::TypeInfo<HealthBar>& t);
};

}  // namespace game
