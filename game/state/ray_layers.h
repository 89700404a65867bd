#pragma once
// The layers the game's rays take when they name none: every layer the engine's rays take but
// the traffic's cars, so that no sight line, shot, aim or footing is changed by a car passing
// (a car the player takes leaves the traffic's layer).

#include "engine/physics/layer_mask.h"
#include "game/state/layers.h"

namespace game {

inline constexpr int kRayLayers = engine::kDefaultRaycastLayers & ~engine::LayerBit(kTrafficLayer);

}  // namespace game
