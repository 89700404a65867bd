// Written by tools/layergen.py from content/layers.json: change the list there and run it
// again.
#pragma once
// The game's named layers. The engine's own (Default, Ignore Raycast, ...) are in
// engine/physics/layer_mask.h.

#include <array>
#include <string_view>

namespace game {

// Water: what a vehicle's wheels do not ride on; touching it ends the game.
inline constexpr int kWaterLayer = 4;
// Street characters' and police bodies: what their sight volumes leave out.
inline constexpr int kCharactersLayer = 8;
// The static city (buildings, ground, walls, fences): rays meet it; sight volumes leave it out.
inline constexpr int kSceneryLayer = 9;
// Cars the city's traffic drives: markers, gates, zones and pickups leave them out, and so do the
// game's rays by default (a car the player takes leaves the layer).
inline constexpr int kTrafficLayer = 10;

struct NamedLayer {
    std::string_view name;
    int number;
};
// Every layer above by the name scene files write.
inline constexpr std::array<NamedLayer, 4> kNamedLayers{{
    {"Water", kWaterLayer},
    {"Characters", kCharactersLayer},
    {"Scenery", kSceneryLayer},
    {"Traffic", kTrafficLayer},
}};

}  // namespace game
