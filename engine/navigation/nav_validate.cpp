/*
 * Checks stored navigation mesh data against the layout and index rules that Detour relies on, and
 * stops at the first broken rule with a text saying what is wrong. The mesh parameters are judged
 * first, because the polygon limit they carry then bounds the counts of each tile. Within a tile
 * the order matters too: header, counts, total size, then the contents of the arrays, since each
 * step makes it possible to read what the next one looks at. The input is only read, and no state
 * is kept between calls.
 */
#include "engine/navigation/nav_validate.h"

#include <DetourNavMesh.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace engine {
namespace {

// Rounds up to a multiple of 4, the padding Detour puts after each array of a tile: 13 becomes 16,
// and 12 stays 12.
int64_t Align4(int64_t size) {
    return (size + 3) & ~int64_t{3};
}

// The smallest number of bits that can tell `count` values apart: 1 needs 0 bits, 64 needs 6 and
// 65 needs 7. The shift is done in 64 bits so that it cannot overflow for a large int.
int BitsFor(int count) {
    int bits = 0;
    while ((int64_t{1} << bits) < count) ++bits;
    return bits;
}

// [Units: m] far beyond any scene, near enough that squared distances stay finite.
constexpr float kMaxCoordinate = 1.0e7f;

// The finite test has to be there beside the range test: a NaN compares false with the limit and
// would pass the range test alone.
bool Finite(const float* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]) || std::fabs(values[i]) > kMaxCoordinate) return false;
    return true;
}

// Why the points (x, y, z each) cannot be a mesh's vertices; empty when they can.
std::string CheckPoints(const float* values, int points, const char* what) {
    // Two separate tests, so that the message tells a broken number from a point that is merely
    // too far out. With no points the loop does not run and the answer is empty, meaning no
    // problem.
    for (int i = 0; i < points; ++i) {
        const float* p = values + 3 * i;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return fmt::format("{} {} is not a finite number", what, i);
        if (std::fabs(p[0]) > kMaxCoordinate || std::fabs(p[1]) > kMaxCoordinate ||
            std::fabs(p[2]) > kMaxCoordinate)
            return fmt::format("{} {} lies at ({}, {}, {}), beyond the {} m a mesh may reach", what,
                               i, p[0], p[1], p[2], kMaxCoordinate);
    }
    return {};
}

// The arrays of one tile, where Detour's addTile lays them over the bytes.
struct TileLayout {
    const dtMeshHeader* header = nullptr;
    const float* verts = nullptr;
    const dtPoly* polys = nullptr;
    const dtPolyDetail* detailMeshes = nullptr;
    const float* detailVerts = nullptr;
    const unsigned char* detailTris = nullptr;
    const dtBVNode* bvTree = nullptr;
};

// Returns false with the reason in `why`, which is left untouched when the tile passes.
// `maxPolysPerTile` must have been checked by the caller, since it serves here as the upper limit
// for polygons and detail meshes.
bool CheckTile(const std::vector<uint8_t>& bytes, int maxPolysPerTile, std::string& why) {
    if (bytes.size() < sizeof(dtMeshHeader)) {
        why = "shorter than a tile header";
        return false;
    }
    // Copied out: the tile's bytes carry no alignment promise.
    dtMeshHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (header.magic != DT_NAVMESH_MAGIC || header.version != DT_NAVMESH_VERSION) {
        why = "not a Detour tile of this version";
        return false;
    }
    // Negative or huge counts must go before any size is worked out from them. Vertices stop at
    // 0xffff because polygons name them with 16-bit indices.
    const struct {
        const char* name;
        int value;
        int limit;
    } counts[] = {{"polygon count", header.polyCount, maxPolysPerTile},
                  {"vertex count", header.vertCount, 0xffff},
                  {"link count", header.maxLinkCount, 1 << 24},
                  {"detail mesh count", header.detailMeshCount, maxPolysPerTile},
                  {"detail vertex count", header.detailVertCount, 1 << 24},
                  {"detail triangle count", header.detailTriCount, 1 << 24},
                  {"bounding-tree node count", header.bvNodeCount, 1 << 24}};
    for (const auto& count : counts) {
        if (count.value < 0 || count.value > count.limit) {
            why = fmt::format("{} {} is outside 0..{}", count.name, count.value, count.limit);
            return false;
        }
    }
    // The mesh files we bake have no off-mesh links; one in a file is not ours.
    if (header.offMeshConCount != 0 || header.offMeshBase != header.polyCount) {
        why = "off-mesh links are not supported";
        return false;
    }
    // Detail meshes are looked up by polygon number further down, so there must be exactly one for
    // each polygon.
    if (header.detailMeshCount != header.polyCount) {
        why = fmt::format("{} detail meshes for {} polygons", header.detailMeshCount,
                          header.polyCount);
        return false;
    }
    if (!Finite(header.bmin, 3) || !Finite(header.bmax, 3) ||
        !std::isfinite(header.bvQuantFactor) || !std::isfinite(header.walkableClimb) ||
        !std::isfinite(header.walkableHeight) || !std::isfinite(header.walkableRadius)) {
        why = "a bound or agent size is not a finite number";
        return false;
    }

    // Sizes are summed in 64 bits, so counts at their limits cannot wrap round to a small total
    // that seems to fit.
    const int64_t headerSize = Align4(sizeof(dtMeshHeader));
    const int64_t vertsSize = Align4(int64_t{sizeof(float)} * 3 * header.vertCount);
    const int64_t polysSize = Align4(int64_t{sizeof(dtPoly)} * header.polyCount);
    const int64_t linksSize = Align4(int64_t{sizeof(dtLink)} * header.maxLinkCount);
    const int64_t detailMeshesSize = Align4(int64_t{sizeof(dtPolyDetail)} * header.detailMeshCount);
    const int64_t detailVertsSize = Align4(int64_t{sizeof(float)} * 3 * header.detailVertCount);
    const int64_t detailTrisSize = Align4(int64_t{4} * header.detailTriCount);
    const int64_t bvTreeSize = Align4(int64_t{sizeof(dtBVNode)} * header.bvNodeCount);
    // Off-mesh links would come last in a tile, but their count is known to be zero here. A tile
    // longer than the total is accepted.
    const int64_t total = headerSize + vertsSize + polysSize + linksSize + detailMeshesSize +
                          detailVertsSize + detailTrisSize + bvTreeSize;
    if (total > static_cast<int64_t>(bytes.size())) {
        why = fmt::format("its counts need {} bytes but it has {}", total, bytes.size());
        return false;
    }

    // Arrays read in place from an aligned copy.
    std::vector<uint32_t> aligned((bytes.size() + 3) / 4);
    // The word buffer is rounded up to hold every byte: 101 bytes take 26 words, which is 104
    // bytes.
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    const auto* base = reinterpret_cast<const unsigned char*>(aligned.data());
    int64_t at = headerSize;
    const auto* verts = reinterpret_cast<const float*>(base + at);
    at += vertsSize;
    const auto* polys = reinterpret_cast<const dtPoly*>(base + at);
    // Steps over the links without reading them, as Detour fills that array itself when it adds
    // the tile.
    at += polysSize + linksSize;
    const auto* detailMeshes = reinterpret_cast<const dtPolyDetail*>(base + at);
    at += detailMeshesSize;
    const auto* detailVerts = reinterpret_cast<const float*>(base + at);
    at += detailVertsSize;
    const auto* detailTris = base + at;
    at += detailTrisSize;
    const auto* bvTree = reinterpret_cast<const dtBVNode*>(base + at);

    for (const std::string& problem :
         {CheckPoints(verts, header.vertCount, "vertex"),
          CheckPoints(detailVerts, header.detailVertCount, "detail vertex")}) {
        if (!problem.empty()) {
            why = problem;
            return false;
        }
    }
    for (int p = 0; p < header.polyCount; ++p) {
        const dtPoly& poly = polys[p];
        if (poly.getType() != DT_POLYTYPE_GROUND || poly.vertCount < 3 ||
            poly.vertCount > DT_VERTS_PER_POLYGON) {
            why = fmt::format("polygon {} is not a ground polygon of 3 to {} corners", p,
                              DT_VERTS_PER_POLYGON);
            return false;
        }
        for (int v = 0; v < poly.vertCount; ++v) {
            if (poly.verts[v] >= header.vertCount) {
                why = fmt::format("polygon {} names vertex {} of {}", p, poly.verts[v],
                                  header.vertCount);
                return false;
            }
            // Neighbours within the tile are stored as index plus one, with 0 for an edge that has
            // none, so a value equal to the polygon count is still valid. If polygon 0 holds 3, it
            // means polygon 2, and polygon 2 must hold 1 on one of its edges.
            const unsigned short neighbour = poly.neis[v];
            if (!(neighbour & DT_EXT_LINK) && neighbour > header.polyCount) {
                why = fmt::format("polygon {} names neighbour {} of {}", p, neighbour,
                                  header.polyCount);
                return false;
            }
            // Path queries walk these links: one that leads back to the same polygon, or one
            // the neighbour does not return, can send a search round for ever.
            if (neighbour == 0 || (neighbour & DT_EXT_LINK)) continue;
            const int other = neighbour - 1;
            if (other == p) {
                why = fmt::format("polygon {} names itself as its neighbour", p);
                return false;
            }
            const dtPoly& back = polys[other];
            bool returned = false;
            // The neighbour may come later in the array and not have had its own corner count
            // checked yet, so the loop is also bounded by the size of the `neis` array.
            for (int w = 0; w < back.vertCount && w < DT_VERTS_PER_POLYGON; ++w)
                returned = returned || back.neis[w] == p + 1;
            if (!returned) {
                why = fmt::format("polygon {} names neighbour {}, which does not name it back", p,
                                  other);
                return false;
            }
        }
        const dtPolyDetail& detail = detailMeshes[p];
        // Widened before adding: a base of 4294967295 plus 1 would wrap to 0 in 32 bits and pass.
        if (int64_t{detail.vertBase} + detail.vertCount > header.detailVertCount ||
            int64_t{detail.triBase} + detail.triCount > header.detailTriCount) {
            why = fmt::format("polygon {}'s detail mesh runs past the detail arrays", p);
            return false;
        }
        // Detour's nearest-point search walks a polygon's outline edges and assumes it finds one.
        bool hasOutline = false;
        for (int t = 0; t < detail.triCount; ++t) {
            // Four bytes a triangle: three corner indices, then the flags of its edges.
            const unsigned char* tri = detailTris + 4 * (int64_t{detail.triBase} + t);
            for (int edge = 0; edge < 3; ++edge)
                hasOutline = hasOutline ||
                             (dtGetDetailTriEdgeFlags(tri[3], edge) & DT_DETAIL_EDGE_BOUNDARY) != 0;
            for (int k = 0; k < 3; ++k) {
                // Corner indices run through the polygon's own corners first, then its detail
                // vertices. With 4 corners and 2 detail vertices, 0 to 5 are valid and 6 is
                // refused.
                if (tri[k] >= poly.vertCount + detail.vertCount) {
                    why = fmt::format("polygon {}'s detail triangle {} names corner {} of {}", p, t,
                                      tri[k], poly.vertCount + detail.vertCount);
                    return false;
                }
            }
        }
        // This also refuses a detail mesh without triangles, as the loop above then finds no edge.
        if (!hasOutline) {
            why = fmt::format("polygon {}'s detail mesh has no outline edge", p);
            return false;
        }
    }
    if (header.polyCount > 0 && header.maxLinkCount < 1) {
        why = "no room for links";  // Detour writes the last link of its free list
        return false;
    }
    for (int n = 0; n < header.bvNodeCount; ++n) {
        const dtBVNode& node = bvTree[n];
        // A leaf names a polygon; an inner node names how far to skip when its box misses.
        const bool leaf = node.i >= 0;
        // An inner node stores its skip as a negative number, so subtracting it gives the node to
        // go to next. Landing exactly on the node count is allowed, as that ends the walk: among
        // 10 nodes, node 4 may hold -6 but not -7.
        if (leaf ? node.i >= header.polyCount : int64_t{n} - node.i > header.bvNodeCount) {
            why = fmt::format("bounding-tree node {} points outside the tree", n);
            return false;
        }
    }
    return true;
}

}  // namespace

bool ValidateNavMeshData(const NavMeshData& data, std::string& error) {
    // The origin's components are passed one at a time, so nothing is assumed about how they lie
    // in memory. The tile sizes are tested as "not greater than zero", which catches NaN as well.
    if (!Finite(&data.origin.x, 1) || !Finite(&data.origin.y, 1) || !Finite(&data.origin.z, 1) ||
        !(data.tileWidth > 0.0f && std::isfinite(data.tileWidth)) ||
        !(data.tileHeight > 0.0f && std::isfinite(data.tileHeight))) {
        error = "bad mesh parameters (origin or tile size)";
        return false;
    }
    // Detour packs tile, polygon and a reuse counter into one 32-bit reference and wants at least
    // 10 bits for the counter, which leaves 22. For example, 1024 tiles of 4096 polygons take 10 +
    // 12 bits and just fit, while 1025 tiles would need 11 + 12.
    if (data.maxTiles <= 0 || data.maxTiles > kMaxNavTiles || data.maxPolysPerTile <= 0 ||
        data.maxPolysPerTile > kMaxNavPolysPerTile ||
        BitsFor(data.maxTiles) + BitsFor(data.maxPolysPerTile) > 22) {
        error = fmt::format("bad mesh parameters ({} tiles of {} polygons is beyond the limits)",
                            data.maxTiles, data.maxPolysPerTile);
        return false;
    }
    if (data.tiles.size() > static_cast<size_t>(data.maxTiles)) {
        error = fmt::format("{} tiles for room for {}", data.tiles.size(), data.maxTiles);
        return false;
    }
    // An empty tile list passes. Otherwise the first bad tile ends the check, and its index is put
    // before the reason.
    for (size_t i = 0; i < data.tiles.size(); ++i) {
        std::string why;
        if (!CheckTile(data.tiles[i], data.maxPolysPerTile, why)) {
            error = fmt::format("tile {}: {}", i, why);
            return false;
        }
    }
    return true;
}

}  // namespace engine
