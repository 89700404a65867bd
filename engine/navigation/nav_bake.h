#pragma once
// Baking a navmesh from triangles, and the .navmesh file that stores one.
//
// File layout (little-endian): "BSNAVMSH", format version, the geometry hash, a checksum of
// the rest, then the mesh parameters and each tile's data. A file that is short, has a wrong
// version or a wrong checksum, or whose tiles the mesh refuses, is reported as damaged.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/navigation/nav_geometry.h"

namespace engine {

// Called after each tile of a bake: `done` of `total` tiles are built.
using NavProgressCallback = std::function<void(int done, int total)>;

// A baked navmesh in engine terms: tile grid parameters and each tile's built data.
struct NavMeshData {
    uint64_t geometryHash = 0;
    Vector3 origin{0.0f};     // [Units: m] corner of tile (0, 0)
    float tileWidth = 0.0f;   // [Units: m]
    float tileHeight = 0.0f;  // [Units: m] along z
    int maxTiles = 0;
    int maxPolysPerTile = 0;
    std::vector<std::vector<uint8_t>> tiles;

    bool empty() const { return tiles.empty(); }
};

// [Limit: m] How far from the origin a navmesh reaches on each axis: float coordinates there
// still resolve a cell of a few centimetres.
inline constexpr float kMaxNavCoordinate = 100000.0f;
// [Limit] Tiles one navmesh holds (Detour's tile references keep 14 bits for them).
inline constexpr int kMaxBakedNavTiles = 1 << 14;

// Why `geometry` cannot be baked with `settings` (a vertex that is not finite or lies beyond
// kMaxNavCoordinate, or an extent that needs more than kMaxBakedNavTiles tiles); empty when it can.
// Asked before a bake, so that a collider placed far away is refused with the reason instead of
// making Recast work on a grid no int can index.
std::string NavBakeRefusal(const NavGeometry& geometry, const NavBakeSettings& settings);

// Builds every tile that holds walkable ground. Empty geometry gives an empty mesh, and so does
// geometry that NavBakeRefusal refuses.
NavMeshData BakeNavMesh(const NavGeometry& geometry, const NavBakeSettings& settings,
                        const NavProgressCallback& progress = {});

enum class NavFileStatus { Ok, Missing, Damaged };

std::vector<uint8_t> SerializeNavMesh(const NavMeshData& data);
// False, with the reason, for bytes that are not a sound navmesh file.
bool ParseNavMesh(const std::vector<uint8_t>& bytes, NavMeshData& data, std::string& error);

// Written to a temporary file beside `path` and renamed over it, so that a failed write
// never leaves a half file. Creates the folder.
bool WriteNavMeshFile(const std::filesystem::path& path, const NavMeshData& data,
                      std::string& error);
NavFileStatus ReadNavMeshFile(const std::filesystem::path& path, NavMeshData& data,
                              std::string& error);

// Draws a bar on the terminal (when standard error is one) as a bake goes.
NavProgressCallback TerminalProgressBar(std::string label);

}  // namespace engine
