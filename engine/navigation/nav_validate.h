#pragma once
// Checks a navmesh read from a file before Detour sees it. Detour trusts a tile's counts and
// indices (it lays its arrays over the bytes and follows them), so a file with a right
// checksum but crafted contents could make it read or allocate anywhere. Everything Detour
// will follow is checked against the tile's length and the mesh's limits here.

#include <string>

#include "engine/navigation/nav_bake.h"

namespace engine {

// Limits of a mesh we load. [Limit: maxTiles <= kMaxNavTiles] keeps Detour's tile table under
// about 10 MB; tile and polygon bits together leave Detour at least 10 bits of salt.
inline constexpr int kMaxNavTiles = 1 << 16;
inline constexpr int kMaxNavPolysPerTile = 1 << 20;

// True when Detour can take `data` as it is; otherwise false with the first fault found
// ("tile 3: polygon 12 names vertex 40 of 38").
bool ValidateNavMeshData(const NavMeshData& data, std::string& error);

}  // namespace engine
