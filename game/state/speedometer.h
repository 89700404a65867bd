#pragma once
// Speedometer: while driving, shows the driven vehicle's speed on `speedText` ("54 km/h"),
// the speed along the ground, whole kilometres an hour. Off the road the label keeps its
// last text; its panel (the driving controls) is hidden then anyway.

#include <string>

#include "engine/core/engine.h"

namespace engine {
class Text;
}

namespace game {

class Speedometer : public engine::Behaviour {
public:
    engine::Ref<engine::Text> speedText;

    void Update();

    // The label for a speed in metres a second.
    static std::string Label(float metresPerSecond);

    static void Describe(engine::TypeInfo<Speedometer>& t);
};

}  // namespace game
