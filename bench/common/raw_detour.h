#pragma once
// The benchmarks' raw-library references start from the same navmesh as the engine: our
// baked data handed to Detour directly, as the engine does it, with no checks of ours.

#include <DetourAlloc.h>
#include <DetourNavMesh.h>

#include <cstring>

#include "engine/navigation/nav_bake.h"

namespace bench {

inline dtNavMesh* RawDetourMesh(const engine::NavMeshData& data) {
    dtNavMesh* mesh = dtAllocNavMesh();
    dtNavMeshParams params{};
    std::memcpy(params.orig, &data.origin.x, sizeof params.orig);
    params.tileWidth = data.tileWidth;
    params.tileHeight = data.tileHeight;
    params.maxTiles = data.maxTiles;
    params.maxPolys = data.maxPolysPerTile;
    mesh->init(&params);
    for (const auto& tile : data.tiles) {
        auto* copy = static_cast<unsigned char*>(dtAlloc(tile.size(), DT_ALLOC_PERM));
        std::memcpy(copy, tile.data(), tile.size());
        mesh->addTile(copy, static_cast<int>(tile.size()), DT_TILE_FREE_DATA, 0, nullptr);
    }
    return mesh;
}

}  // namespace bench
