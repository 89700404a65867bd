#pragma once
// Layer masks for queries. A layer is a GameObject's number 0..31 (names live with the scene
// files: engine/assets/layers.h); a mask has bit `1 << layer` set for each layer it takes.

namespace engine {

inline constexpr int kDefaultLayer = 0;
inline constexpr int kIgnoreRaycastLayer = 2;
// Water: what a vehicle's wheels do not ride on.
inline constexpr int kWaterLayer = 4;
// Street characters' bodies.
inline constexpr int kCharactersLayer = 8;
// The static city: buildings, ground, walls, fences. Rays meet it; sight volumes leave it out.
inline constexpr int kSceneryLayer = 9;
// Cars the city's traffic drives: the triggers only the player's car should set off leave it
// out, and so do rays by default, so that no sight line, shot or aim of the game's characters
// is changed by a car passing (a car the player takes leaves the layer).
inline constexpr int kTrafficLayer = 10;
inline constexpr int kAllLayers = ~0;
// Every layer but "Ignore Raycast" and "Traffic": what a ray cast takes when no mask is given.
inline constexpr int kDefaultRaycastLayers = ~((1 << kIgnoreRaycastLayer) | (1 << kTrafficLayer));

inline constexpr int LayerBit(int layer) {
    return layer >= 0 && layer < 32 ? int(1u << layer) : 0;
}

}  // namespace engine
