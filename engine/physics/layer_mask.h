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
inline constexpr int kAllLayers = ~0;
// Every layer but "Ignore Raycast": what a ray cast takes when no mask is given.
inline constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);

inline constexpr int LayerBit(int layer) {
    return layer >= 0 && layer < 32 ? int(1u << layer) : 0;
}

}  // namespace engine
