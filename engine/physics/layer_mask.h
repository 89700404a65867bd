#pragma once
// Layer masks for queries. A layer is a GameObject's number 0..31 (names live with the scene
// files: engine/assets/layers.h); a mask has bit `1 << layer` set for each layer it takes.
// These are the engine's own layers; the game names its own (game/state/layers.h).

namespace engine {

inline constexpr int kDefaultLayer = 0;
// What a ray cast leaves out unless its mask names it.
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr int kAllLayers = ~0;

inline constexpr int LayerBit(int layer) {
    return layer >= 0 && layer < 32 ? int(1u << layer) : 0;
}

// Every layer but "Ignore Raycast": what a ray cast takes when no mask is given.
inline constexpr int kDefaultRaycastLayers = ~LayerBit(kIgnoreRaycastLayer);

}  // namespace engine
