#pragma once
// MiniMap: keeps the minimap camera hovering over its target at a fixed height, leaving its
// rotation alone.

#include "engine/core/engine.h"

namespace game {

class MiniMap : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;

    static constexpr float kHeight = 50.0f;  // [Units: m] world height of the camera

    void Update();

    static void Describe(engine::TypeInfo<MiniMap>& t);
};

}  // namespace game
