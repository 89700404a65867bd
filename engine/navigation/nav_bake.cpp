/*
 * Turns static geometry into a tiled Detour navmesh and stores it as a checksummed binary file.
 * BakeNavMesh refuses unsuitable input, lays out a tile grid, sorts triangles and solids into
 * per-tile lists, and has BuildTile run the Recast pipeline for each tile, on worker threads where
 * there are any. The workers share their inputs read-only and write to separate result slots.
 * SerializeNavMesh and ParseNavMesh convert between the mesh data and bytes and must agree on
 * field order and widths; WriteNavMeshFile and ReadNavMeshFile add the file handling around them.
 */
#include "engine/navigation/nav_bake.h"

#include <unistd.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "engine/core/fnv1a.h"
#include "engine/navigation/nav_validate.h"
#include "engine/platform/platform.h"

namespace engine {
namespace {

constexpr unsigned short kWalkableFlag = 1;  // Detour's default filter drops polygons without flags
constexpr int kMaxVertsPerPoly = 6;

// Recast objects have to go back through their own free functions, not delete; the overloads let
// one deleter serve all five types.
struct RecastDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
template <class T>
using RecastPtr = std::unique_ptr<T, RecastDeleter>;

// Rounds up to a power of two: 5 gives 8, 8 stays 8, and anything below 2 gives 1. v must not
// exceed 2^30, or the shift overflows.
int NextPow2(int v) {
    int result = 1;
    while (result < v) result <<= 1;
    return result;
}
// Rounds up as well (5 gives 3), so it is exact only for powers of two, which is what BakeNavMesh
// passes.
int Log2(int v) {
    int bits = 0;
    while ((1 << bits) < v) ++bits;
    return bits;
}

// The tile grid of a bake.
struct TileGrid {
    Vector3 bmin{0.0f}, bmax{0.0f};
    // Side of a square tile in world units.
    float tileWorld = 0.0f;
    int tilesX = 0, tilesZ = 0;
};

// Tiles start at the low corner of the bounds and the last one may reach past the high corner.
// With 64 cells of 0.25 a tile is 16 wide, so a width of 40 needs ceil(2.5) = 3 tiles. Flat bounds
// still get one tile per axis.
TileGrid MakeGrid(const NavGeometry& geometry, const NavBakeSettings& s) {
    TileGrid grid;
    grid.bmin = geometry.boundsMin();
    grid.bmax = geometry.boundsMax();
    grid.tileWorld = static_cast<float>(s.tileSize) * s.cellSize;
    grid.tilesX =
        std::max(1, static_cast<int>(std::ceil((grid.bmax.x - grid.bmin.x) / grid.tileWorld)));
    grid.tilesZ =
        std::max(1, static_cast<int>(std::ceil((grid.bmax.z - grid.bmin.z) / grid.tileWorld)));
    return grid;
}

// The tile of an offset from the grid's corner, clamped to the grid before it becomes an int.
int TileIndex(float offset, float tileWorld, int tiles) {
    const float tile = std::floor(offset / tileWorld);
    // Written as a negation so that NaN also ends up in tile 0.
    if (!(tile > 0.0f)) return 0;
    // The comparison happens in float because converting a float beyond the range of int is
    // undefined.
    return tile >= static_cast<float>(tiles - 1) ? tiles - 1 : static_cast<int>(tile);
}

// |n.y| / length is the cosine of the slope, so a larger value means flatter ground. With a limit
// of 45 degrees (0.707), a slope of 30 degrees (0.866) passes and one of 60 degrees (0.5) does
// not. Triangles with almost no area have no usable normal and are refused before the division.
bool Walkable(const Vector3& a, const Vector3& b, const Vector3& c, float cosSlope) {
    const Vector3 n = glm::cross(b - a, c - a);
    const float length = glm::length(n);
    // Either winding: mesh colliders come from many tools.
    return length > 1e-12f && std::fabs(n.y) / length > cosSlope;
}

// Builds one tile's Detour data from the triangles that may touch it; empty when it holds no
// walkable ground.
std::vector<uint8_t> BuildTile(const NavGeometry& geometry, const std::vector<uint32_t>& triangles,
                               const std::vector<uint32_t>& solids,
                               const std::vector<uint8_t>& walkable, const TileGrid& grid,
                               const NavBakeSettings& s, int tx, int tz) {
    // False turns off Recast's logging and timers.
    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Recast counts in whole cells, so height and radius round up and climb rounds down, each
    // towards the stricter side. With cells 0.3 high, an agent 2.0 tall needs 7 cells, and a climb
    // of 0.4 allows 1.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
    // The small bias absorbs floating-point noise: a ratio of 3.00001 gives 3 cells instead of 4.
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize - 1e-4f));
    cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / s.cellSize);
    cfg.maxSimplificationError = s.edgeMaxError;
    // The settings give regions as a side length, while Recast wants an area in cells: 8 becomes
    // 64.
    cfg.minRegionArea = static_cast<int>(s.regionMinSize * s.regionMinSize);
    cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize * s.regionMergeSize);
    cfg.maxVertsPerPoly = kMaxVertsPerPoly;
    cfg.tileSize = s.tileSize;
    // The tile is built with a margin so that erosion and regions near its edge see the
    // neighbouring ground. A radius of 2 cells gives a border of 5, so a tile of 64 cells is built
    // on 74. BakeNavMesh has to hand out triangles at least this far beyond the tile.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    // Zero switches off Recast's extra height samples; other values are in cells and are scaled to
    // world units here.
    cfg.detailSampleDist =
        s.detailSampleDistance < 0.9f ? 0.0f : s.cellSize * s.detailSampleDistance;
    cfg.detailSampleMaxError = s.cellHeight * s.detailSampleMaxError;

    // With tiles of 16 and a border of 5 cells of 0.25, tile 1 covers 14.75 to 33.25 from the
    // grid's corner.
    cfg.bmin[0] = grid.bmin.x + static_cast<float>(tx) * grid.tileWorld -
                  static_cast<float>(cfg.borderSize) * cfg.cs;
    // Just under a cell low, so that ground at the lowest height (and every whole number of
    // cells above it) becomes a surface at its own height rather than up to a cell higher.
    cfg.bmin[1] = grid.bmin.y - 0.99f * s.cellHeight;
    cfg.bmin[2] = grid.bmin.z + static_cast<float>(tz) * grid.tileWorld -
                  static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmax[0] = grid.bmin.x + static_cast<float>(tx + 1) * grid.tileWorld +
                  static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmax[1] = grid.bmax.y + s.agentHeight;
    cfg.bmax[2] = grid.bmin.z + static_cast<float>(tz + 1) * grid.tileWorld +
                  static_cast<float>(cfg.borderSize) * cfg.cs;

    std::vector<float> verts;
    std::vector<unsigned char> areas;
    // Indices are read unchecked here, because BakeNavMesh lists only triangles whose indices are
    // in range.
    for (uint32_t t : triangles) {
        Vector3 lo(1e30f), hi(-1e30f);
        for (int k = 0; k < 3; ++k) {
            const Vector3& v = geometry.vertices[geometry.indices[t * 3 + k]];
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
        }
        // The lists are generous, so triangles whose box misses the bordered tile are skipped.
        // Height plays no part, as a tile spans the full height of the geometry.
        if (hi.x < cfg.bmin[0] || lo.x > cfg.bmax[0] || hi.z < cfg.bmin[2] || lo.z > cfg.bmax[2])
            continue;
        for (int k = 0; k < 3; ++k) {
            const Vector3& v = geometry.vertices[geometry.indices[t * 3 + k]];
            verts.insert(verts.end(), {v.x, v.y, v.z});
        }
        // Triangles that are too steep are still rasterized, as unwalkable surface, so that they
        // can block the way.
        areas.push_back(walkable[t] ? RC_WALKABLE_AREA : RC_NULL_AREA);
    }
    if (areas.empty()) return {};

    RecastPtr<rcHeightfield> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                       cfg.cs, cfg.ch))
        return {};
    if (!rcRasterizeTriangles(&ctx, verts.data(), areas.data(), static_cast<int>(areas.size()),
                              *solid, cfg.walkableClimb))
        return {};
    // This makes low obstacles within climbing height walkable again. It has to come before the
    // ledge filter, whose result it would otherwise override.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RecastPtr<rcCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf ||
        !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return {};
    // The compact heightfield replaces the spans from here on, so their memory is released early.
    solid.reset();
    // Erosion runs before the solids are marked, so the agent's radius is taken off the rasterized
    // ground's edges and not added again around each footprint.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return {};
    // The inside of solids; half a cell below the top so that their tops stay walkable.
    for (uint32_t index : solids) {
        const NavSolid& solid = geometry.solids[index];
        std::vector<float> outline;
        // The footprint's second coordinate is world z. The y of 0 has no effect, since the height
        // range is passed separately.
        for (const Vector2& p : solid.footprint) outline.insert(outline.end(), {p.x, 0.0f, p.y});
        // With cells 0.2 high, a solid from 0 to 2 clears surfaces between -0.2 and 1.9, which
        // spares the top at 2.
        rcMarkConvexPolyArea(&ctx, outline.data(), static_cast<int>(solid.footprint.size()),
                             solid.minY - cfg.ch, solid.maxY - cfg.ch * 0.5f, RC_NULL_AREA, *chf);
    }
    // rcBuildRegions grows its regions from this distance field, so it has to exist first.
    if (!rcBuildDistanceField(&ctx, *chf)) return {};
    // Passing the border size keeps the margin out of the regions, so the finished polygons stop
    // at the tile's edge.
    if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
        return {};

    RecastPtr<rcContourSet> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return {};
    // A tile without contours simply has no walkable ground and yields no data, like the failures
    // around it.
    if (cset->nconts == 0) return {};
    RecastPtr<rcPolyMesh> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return {};
    RecastPtr<rcPolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                         cfg.detailSampleMaxError, *dmesh))
        return {};
    // Polygons refer to vertices by 16-bit index, and 0xffff is reserved as the null index.
    if (pmesh->nverts == 0 || pmesh->npolys == 0 || pmesh->nverts >= 0xffff) return {};

    for (int i = 0; i < pmesh->npolys; ++i) {
        // The flag has to be taken from the area before the next line changes it. Walkable
        // polygons end up with Detour area 0 and a flag that the default filter accepts.
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkableFlag : 0;
        if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->areas[i] = 0;
    }

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // These three are in world units, unlike the cell counts in cfg.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    params.tileX = tx;
    params.tileY = tz;
    params.tileLayer = 0;
    // The bounds come from the polygon mesh and not from cfg, because Recast has already taken the
    // border off them.
    std::memcpy(params.bmin, pmesh->bmin, sizeof params.bmin);
    std::memcpy(params.bmax, pmesh->bmax, sizeof params.bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;

    unsigned char* navData = nullptr;
    int navDataSize = 0;
    // Detour allocates navData, and the caller owns it: it is copied into a vector and then
    // released with dtFree.
    if (!dtCreateNavMeshData(&params, &navData, &navDataSize)) return {};
    std::vector<uint8_t> tile(navData, navData + navDataSize);
    dtFree(navData);
    return tile;
}

// --- file format ---------------------------------------------------------------------------

constexpr char kMagic[8] = {'B', 'S', 'N', 'A', 'V', 'M', 'S', 'H'};
// 2: the checksum and the geometry hash start from the standard FNV-1a offset basis.
constexpr uint32_t kFormatVersion = 2;
// The header is 32 bytes long and the checksum covers only what follows it, so the fixed fields
// are not protected by it.
constexpr size_t kHeaderSize = 8 + 4 + 4 + 8 + 8;  // magic, version, reserved, hash, checksum

uint64_t Checksum(const uint8_t* data, size_t size) {
    return Fnv1aOf(data, size);
}

class Writer {
public:
    std::vector<uint8_t> bytes;
    template <class T>
    void Put(const T& v) {
        // Copies the value's raw memory, so the file has this machine's byte order. Use it for
        // plain scalar types only; padding or pointers would end up in the file.
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof v);
    }
};

class Reader {
public:
    // Holds a reference, so the bytes must outlive the reader. The offset must not be beyond their
    // end, or the unsigned subtraction in Get and GetBytes wraps around.
    Reader(const std::vector<uint8_t>& bytes, size_t offset) : bytes_(bytes), offset_(offset) {}
    template <class T>
    bool Get(T& v) {
        if (bytes_.size() - offset_ < sizeof v) return false;
        std::memcpy(&v, bytes_.data() + offset_, sizeof v);
        offset_ += sizeof v;
        return true;
    }
    bool GetBytes(std::vector<uint8_t>& out, size_t size) {
        // The size comes from the file, so it is compared with what is left before anything is
        // allocated; a huge value fails here.
        if (bytes_.size() - offset_ < size) return false;
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(offset_ + size));
        offset_ += size;
        return true;
    }
    bool atEnd() const { return offset_ == bytes_.size(); }

private:
    const std::vector<uint8_t>& bytes_;
    size_t offset_;
};

}  // namespace

// Returns the reason a bake cannot run, or an empty string when it can. BakeNavMesh calls it too
// and then returns data without tiles, so callers who want to show the reason must ask for it
// themselves.
std::string NavBakeRefusal(const NavGeometry& geometry, const NavBakeSettings& settings) {
    // The negated comparison makes NaN count as outside.
    auto outside = [](float v) { return !(std::fabs(v) <= kMaxNavCoordinate); };
    for (const Vector3& v : geometry.vertices) {
        if (outside(v.x) || outside(v.y) || outside(v.z))
            return fmt::format(
                "the static geometry reaches ({}, {}, {}), beyond the {} m from the origin a "
                "navmesh covers",
                v.x, v.y, v.z, kMaxNavCoordinate);
    }
    for (const NavSolid& solid : geometry.solids) {
        for (const Vector2& p : solid.footprint) {
            if (outside(p.x) || outside(p.y))
                return fmt::format(
                    "a solid reaches ({}, {}), beyond the {} m from the origin a navmesh covers",
                    p.x, p.y, kMaxNavCoordinate);
        }
    }
    // The tile count is worked out in double and checked before MakeGrid puts the same numbers
    // into ints, which an extreme span could overflow.
    const double tileWorld = static_cast<double>(settings.tileSize) * settings.cellSize;
    if (!(tileWorld > 0.0)) return "the tile size and the cell size must be above 0";
    const Vector3 lo = geometry.boundsMin(), hi = geometry.boundsMax();
    const double width = static_cast<double>(hi.x) - lo.x, depth = static_cast<double>(hi.z) - lo.z;
    // For 1000 by 500 with tiles of 16 this is 63 * 32 = 2016 tiles.
    const double tiles =
        std::max(1.0, std::ceil(width / tileWorld)) * std::max(1.0, std::ceil(depth / tileWorld));
    if (tiles > kMaxBakedNavTiles)
        return fmt::format(
            "the static geometry spans {:.0f} m by {:.0f} m: {:.0f} tiles of {} m, more than the "
            "{} one navmesh holds",
            width, depth, tiles, tileWorld, kMaxBakedNavTiles);
    return {};
}

NavMeshData BakeNavMesh(const NavGeometry& geometry, const NavBakeSettings& settings,
                        const NavProgressCallback& progress) {
    NavMeshData data;
    if (!NavBakeRefusal(geometry, settings).empty()) return data;
    data.geometryHash = NavGeometryHash(geometry, settings);
    const TileGrid grid = MakeGrid(geometry, settings);
    data.origin = grid.bmin;
    data.tileWidth = grid.tileWorld;
    data.tileHeight = grid.tileWorld;
    const int tileCount = grid.tilesX * grid.tilesZ;
    // Tile and polygon indices share 22 bits of Detour's 32-bit polygon reference, leaving 10 for
    // the salt that detects stale references. 100 tiles round up to 128, or 7 bits, which leaves
    // 15 bits or 32768 polygons per tile. The cap of 14 bits keeps at least 256 polygons per tile.
    const int tileBits = std::min(Log2(NextPow2(tileCount)), 14);
    data.maxTiles = 1 << tileBits;
    data.maxPolysPerTile = 1 << (22 - tileBits);
    // Empty geometry still returns the mesh parameters and hash, just without tiles.
    if (geometry.empty()) return data;

    const float cosSlope = std::cos(settings.agentMaxSlope * kDeg2Rad);
    std::vector<uint8_t> walkable(geometry.triangleCount(), 0);
    std::vector<std::vector<uint32_t>> buckets(static_cast<size_t>(tileCount));
    std::vector<std::vector<uint32_t>> solidBuckets(static_cast<size_t>(tileCount));
    // The border of BuildTile in world units. Without the small bias used there it can only come
    // out equal or wider, so the lists do not miss a triangle that a tile's margin needs.
    const float border =
        static_cast<float>(static_cast<int>(std::ceil(settings.agentRadius / settings.cellSize)) +
                           3) *
        settings.cellSize;
    for (uint32_t t = 0; t < geometry.triangleCount(); ++t) {
        const uint32_t i0 = geometry.indices[t * 3], i1 = geometry.indices[t * 3 + 1],
                       i2 = geometry.indices[t * 3 + 2];
        // A triangle with an index out of range is dropped rather than read out of bounds.
        if (i0 >= geometry.vertices.size() || i1 >= geometry.vertices.size() ||
            i2 >= geometry.vertices.size())
            continue;
        const Vector3 &a = geometry.vertices[i0], &b = geometry.vertices[i1],
                      &c = geometry.vertices[i2];
        walkable[t] = Walkable(a, b, c, cosSlope) ? 1 : 0;
        // The box is widened so that a triangle also reaches tiles that see it only in their
        // margin. With tiles of 16 and a border of 1.25, one from x 14 to 15 becomes 12.75 to
        // 16.25 and goes to tiles 0 and 1.
        const Vector3 lo = glm::min(a, glm::min(b, c)) - grid.bmin - Vector3(border);
        const Vector3 hi = glm::max(a, glm::max(b, c)) - grid.bmin + Vector3(border);
        const int x0 = TileIndex(lo.x, grid.tileWorld, grid.tilesX);
        const int x1 = TileIndex(hi.x, grid.tileWorld, grid.tilesX);
        const int z0 = TileIndex(lo.z, grid.tileWorld, grid.tilesZ);
        const int z1 = TileIndex(hi.z, grid.tileWorld, grid.tilesZ);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                buckets[static_cast<size_t>(z * grid.tilesX + x)].push_back(t);
    }

    for (uint32_t i = 0; i < geometry.solids.size(); ++i) {
        const NavSolid& solid = geometry.solids[i];
        // Fewer than three corners enclose no area.
        if (solid.footprint.size() < 3) continue;
        Vector2 lo(1e30f), hi(-1e30f);
        for (const Vector2& p : solid.footprint) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        lo -= Vector2(grid.bmin.x, grid.bmin.z) + Vector2(border);
        // Taking the border off the subtracted corner adds it to hi, so the box grows on both
        // sides as it does for triangles.
        hi -= Vector2(grid.bmin.x, grid.bmin.z) - Vector2(border);
        const int x0 = TileIndex(lo.x, grid.tileWorld, grid.tilesX);
        const int x1 = TileIndex(hi.x, grid.tileWorld, grid.tilesX);
        const int z0 = TileIndex(lo.y, grid.tileWorld, grid.tilesZ);
        const int z1 = TileIndex(hi.y, grid.tileWorld, grid.tilesZ);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                solidBuckets[static_cast<size_t>(z * grid.tilesX + x)].push_back(i);
    }

    // Tiles are independent: build them on every core, report progress from this thread.
    std::vector<std::vector<uint8_t>> built(static_cast<size_t>(tileCount));
    // Hands out tile indices: each fetch gives a different one, so no two threads build the same
    // tile.
    std::atomic<int> next{0};
    int done = 0;
    std::mutex mutex;
    std::condition_variable changed;
    auto work = [&] {
        for (int i = next++; i < tileCount; i = next++) {
            // Every tile has its own slot, so storing the result needs no lock. The index undoes z
            // * tilesX + x: with 3 tiles across, 5 is x = 2, z = 1.
            built[static_cast<size_t>(i)] = BuildTile(
                geometry, buckets[static_cast<size_t>(i)], solidBuckets[static_cast<size_t>(i)],
                walkable, grid, settings, i % grid.tilesX, i / grid.tilesX);
            std::lock_guard lock(mutex);
            ++done;
            changed.notify_one();
        }
    };
    // hardware_concurrency may return 0, which the clamp raises to 1. More threads than tiles
    // would have nothing to do, and 16 is the upper limit.
    const int threadCount = platform::kThreads
                                ? std::clamp(static_cast<int>(std::thread::hardware_concurrency()),
                                             1, std::max(1, std::min(tileCount, 16)))
                                : 1;
    std::vector<std::thread> threads;
    // Starts one thread fewer than the count, because this thread waits and reports progress. With
    // a count of 1 it does all the work itself first, and the loop below then reports once, at the
    // end.
    for (int i = 1; i < threadCount; ++i) threads.emplace_back(work);
    if (threadCount == 1) work();
    {
        std::unique_lock lock(mutex);
        int reported = 0;
        while (reported < tileCount) {
            // The predicate also catches tiles finished before the wait began. Several may finish
            // between two wake-ups, so the callback can skip numbers, but it does get the final
            // count.
            changed.wait(lock, [&] { return done > reported; });
            reported = done;
            if (progress) {
                // The callback runs unlocked so that a slow one does not hold up workers that want
                // to count a tile.
                lock.unlock();
                progress(reported, tileCount);
                lock.lock();
            }
        }
    }
    for (auto& thread : threads) thread.join();
    // Collected in grid order after the join, so the order of tiles does not depend on which
    // thread finished first. Empty tiles are left out.
    for (auto& tile : built)
        if (!tile.empty()) data.tiles.push_back(std::move(tile));
    return data;
}

// Builds the body first because the header in front of it contains its checksum.
std::vector<uint8_t> SerializeNavMesh(const NavMeshData& data) {
    Writer body;
    body.Put(data.origin.x);
    body.Put(data.origin.y);
    body.Put(data.origin.z);
    body.Put(data.tileWidth);
    body.Put(data.tileHeight);
    // The casts fix the width at 32 bits, which is what ParseNavMesh reads back.
    body.Put(static_cast<int32_t>(data.maxTiles));
    body.Put(static_cast<int32_t>(data.maxPolysPerTile));
    body.Put(static_cast<uint32_t>(data.tiles.size()));
    for (const auto& tile : data.tiles) {
        body.Put(static_cast<uint32_t>(tile.size()));
        body.bytes.insert(body.bytes.end(), tile.begin(), tile.end());
    }
    Writer file;
    file.bytes.insert(file.bytes.end(), kMagic, kMagic + sizeof kMagic);
    file.Put(kFormatVersion);
    file.Put(uint32_t{0});
    file.Put(data.geometryHash);
    file.Put(Checksum(body.bytes.data(), body.bytes.size()));
    file.bytes.insert(file.bytes.end(), body.bytes.begin(), body.bytes.end());
    return file.bytes;
}

// Checks the magic, version and checksum before it reads any field of the body. On failure it sets
// error and leaves data as it was.
bool ParseNavMesh(const std::vector<uint8_t>& bytes, NavMeshData& data, std::string& error) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        error = "not a navmesh file";
        return false;
    }
    Reader header(bytes, sizeof kMagic);
    uint32_t version = 0, reserved = 0;
    uint64_t hash = 0, checksum = 0;
    // These results can be ignored: the size check above guarantees a complete header.
    header.Get(version);
    header.Get(reserved);
    header.Get(hash);
    header.Get(checksum);
    // Tested before the checksum, since version 1 computed that differently and would otherwise be
    // reported as corrupted.
    if (version != kFormatVersion) {
        error = "format version " + std::to_string(version) + ", expected " +
                std::to_string(kFormatVersion);
        return false;
    }
    if (Checksum(bytes.data() + kHeaderSize, bytes.size() - kHeaderSize) != checksum) {
        error = "checksum mismatch (the file is truncated or corrupted)";
        return false;
    }
    Reader body(bytes, kHeaderSize);
    NavMeshData parsed;
    parsed.geometryHash = hash;
    int32_t maxTiles = 0, maxPolys = 0;
    uint32_t tileCount = 0;
    bool ok = body.Get(parsed.origin.x) && body.Get(parsed.origin.y) && body.Get(parsed.origin.z) &&
              body.Get(parsed.tileWidth) && body.Get(parsed.tileHeight) && body.Get(maxTiles) &&
              body.Get(maxPolys) && body.Get(tileCount);
    // The negated comparisons also refuse a NaN tile size.
    if (!ok || maxTiles <= 0 || maxPolys <= 0 || !(parsed.tileWidth > 0.0f) ||
        !(parsed.tileHeight > 0.0f)) {
        error = "bad mesh parameters";
        return false;
    }
    parsed.maxTiles = maxTiles;
    parsed.maxPolysPerTile = maxPolys;
    if (tileCount > static_cast<uint32_t>(kMaxNavTiles)) {
        error = std::to_string(tileCount) + " tiles is beyond the limit";
        return false;
    }
    for (uint32_t i = 0; i < tileCount; ++i) {
        uint32_t size = 0;
        std::vector<uint8_t> tile;
        if (!body.Get(size) || !body.GetBytes(tile, size)) {
            error = "tile " + std::to_string(i) + " runs past the end of the file";
            return false;
        }
        parsed.tiles.push_back(std::move(tile));
    }
    if (!body.atEnd()) {
        error = "unexpected bytes after the last tile";
        return false;
    }
    // A matching checksum only shows that the bytes are unchanged, so the content of the mesh gets
    // its own check.
    if (!ValidateNavMeshData(parsed, error)) return false;
    data = std::move(parsed);
    return true;
}

// Writes a temporary file and renames it over the target, so a reader finds either the old file or
// the complete new one.
bool WriteNavMeshFile(const std::filesystem::path& path, const NavMeshData& data,
                      std::string& error) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        error = "cannot create " + path.parent_path().string() + ": " + ec.message();
        return false;
    }
    const std::vector<uint8_t> bytes = SerializeNavMesh(data);
    std::filesystem::path temporary = path;
    // The process id keeps two processes from writing the same temporary file. It lies beside the
    // target because a rename does not work across file systems.
    temporary += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the last buffered bytes, so a full disk may only show up in the test
        // after it.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        error = "cannot replace " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Missing means there is no regular file at the path, and error is left alone; a file that cannot
// be opened, read or parsed is Damaged, with the reason in error.
NavFileStatus ReadNavMeshFile(const std::filesystem::path& path, NavMeshData& data,
                              std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return NavFileStatus::Missing;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return NavFileStatus::Damaged;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal here; bad() is set only by a real read error.
    if (in.bad()) {
        error = "read error";
        return NavFileStatus::Damaged;
    }
    return ParseNavMesh(bytes, data, error) ? NavFileStatus::Ok : NavFileStatus::Damaged;
}

// Returns an empty callback when stderr is not a terminal, so logs stay free of progress lines;
// BakeNavMesh tests for that before calling.
NavProgressCallback TerminalProgressBar(std::string label) {
    if (!::isatty(STDERR_FILENO)) return {};
    return [label = std::move(label)](int done, int total) {
        constexpr int kWidth = 30;
        // 50 of 200 tiles fill 50 * 30 / 200 = 7 places and leave 23 blank. done must stay within
        // 0 to total, or one of the string lengths below goes negative.
        const int filled = total > 0 ? done * kWidth / total : kWidth;
        std::fprintf(stderr, "\r%s [%s%s] %d/%d tiles", label.c_str(),
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(), done, total);
        // The carriage return redraws the same line each time, so only the last call ends it.
        // Until then the line has no newline, hence the explicit flush.
        if (done >= total) std::fputc('\n', stderr);
        std::fflush(stderr);
    };
}

}  // namespace engine
