/*
 * Checks the navmesh bake from geometry to finished path, against small worlds built in code.
 * Sound geometry is baked, loaded into the navigation service and queried for paths, both straight
 * from the bake and after a trip through a file. Bad input is then tried at three stages: geometry
 * before the bake, bytes given to the parser, and mesh data handed directly to the service. A
 * refusal is matched against part of its message, so that a case cannot pass because some other
 * check turned it down first.
 */
#include "engine/navigation/nav_bake.h"

#include <DetourNavMesh.h>

#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/runtime.h"
#include "engine/navigation/nav_test_world.h"
#include "engine/navigation/navigation.h"
#include "engine/services/frame_services.h"

namespace engine {
namespace {

// Sums the straight pieces between neighbouring corners. The loop starts at the second corner, so
// an empty or one-point path has length 0.
float PathLength(const std::vector<Vector3>& corners) {
    float length = 0.0f;
    for (size_t i = 1; i < corners.size(); ++i) length += glm::distance(corners[i - 1], corners[i]);
    return length;
}

TEST(NavBake, PathGoesAroundTheBuildingAndKeepsOffItsWalls) {
    Runtime runtime;
    engine::CreateFrameServices(runtime);
    Navigation& nav = runtime.Get<Navigation>();
    nav.Build(nav_test::Block());
    ASSERT_TRUE(nav.hasNavMesh());
    // A tile is 128 cells of 0.2 m, or 25.6 m, so 60 m needs three tiles along a side and the path
    // below has to cross tile borders.
    EXPECT_GT(nav.data().tiles.size(), 1u);  // 60 m at 25.6 m a tile

    std::vector<Vector3> corners;
    ASSERT_EQ(nav.CalculatePath({0, 0, -15}, {0, 0, 15}, corners), NavPathStatus::Complete);
    // The straight line between the two points is 30 m, so a length above 32 m shows that the path
    // went round.
    EXPECT_GT(PathLength(corners), 32.0f);
    for (const Vector3& c : corners) {
        EXPECT_FALSE(nav_test::InsideBuilding(c)) << c.x << "," << c.z;
        EXPECT_NEAR(c.y, 0.0f, 0.3f);
    }
    // The path keeps at least the agent radius from the walls.
    for (const Vector3& c : corners) {
        // Corners with z between -5 and 5 lie beside the building, whose walls stand 5 m from the
        // centre. The bound is 0.35 m rather than the 0.4 m agent radius, which leaves 5 cm for
        // voxel rounding.
        if (std::abs(c.z) < 5.0f) {
            EXPECT_GE(std::abs(c.x), 5.0f + 0.35f);
        }
    }
    // The roof of the building is walkable too, but not reachable from the ground.
    Vector3 roof;
    // The search reaches 0.5 m from a point 6 m up, so the ground at height 0 cannot be the
    // answer.
    ASSERT_TRUE(nav.SamplePosition({0, 6, 0}, 0.5f, roof));
    EXPECT_EQ(nav.CalculatePath({0, 0, -15}, roof, corners), NavPathStatus::Partial);
}

TEST(NavBake, HashFollowsTheGeometryAndSettingsButNotRoundingNoise) {
    const NavBakeSettings settings;
    const NavGeometry base = nav_test::Block();
    NavGeometry noisy = base;
    // A shift of 0.01 mm vanishes when vertices are rounded to millimetres, as long as no
    // coordinate sits right at a rounding boundary. The 0.01 m shift below is ten whole
    // millimetres and must change the hash.
    for (Vector3& v : noisy.vertices) v += Vector3(1e-5f);
    NavGeometry moved = base;
    moved.vertices.back().x += 0.01f;
    NavBakeSettings wider = settings;
    wider.agentRadius = 0.5f;

    EXPECT_EQ(NavGeometryHash(base, settings), NavGeometryHash(noisy, settings));
    EXPECT_NE(NavGeometryHash(base, settings), NavGeometryHash(moved, settings));
    EXPECT_NE(NavGeometryHash(base, settings), NavGeometryHash(base, wider));
}

TEST(NavBake, FileRoundTripsToIdenticalPaths) {
    const NavMeshData baked = BakeNavMesh(nav_test::Maze(), NavBakeSettings{});
    // The process id in the folder name keeps test runs going on at the same time from overwriting
    // or deleting one another's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("nav_roundtrip_" + std::to_string(::getpid())) / "Maze.navmesh";
    std::string error;
    ASSERT_TRUE(WriteNavMeshFile(path, baked, error)) << error;
    NavMeshData loaded;
    ASSERT_EQ(ReadNavMeshFile(path, loaded, error), NavFileStatus::Ok) << error;
    EXPECT_EQ(loaded.geometryHash, baked.geometryHash);
    std::filesystem::remove_all(path.parent_path());

    // Two runtimes, so that the baked and the loaded mesh are each queried through their own
    // service.
    Runtime first, second;
    engine::CreateFrameServices(first);
    engine::CreateFrameServices(second);
    ASSERT_TRUE(first.Get<Navigation>().Use(baked, error)) << error;
    ASSERT_TRUE(second.Get<Navigation>().Use(loaded, error)) << error;
    const std::pair<Vector3, Vector3> queries[] = {
        {{0, 0, -20}, {0, 0, 20}}, {{-25, 0, -25}, {25, 0, 25}}, {{20, 0, -5}, {-20, 0, 5}}};
    for (const auto& [from, to] : queries) {
        std::vector<Vector3> a, b;
        EXPECT_EQ(first.Get<Navigation>().CalculatePath(from, to, a), NavPathStatus::Complete);
        second.Get<Navigation>().CalculatePath(from, to, b);
        EXPECT_GE(a.size(), 4u);  // the maze makes every one of them turn
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the size of the first.
        ASSERT_EQ(a.size(), b.size());
        // Exact float equality is intended: the same tile bytes put through the same arithmetic
        // give the same corners, and a tolerance would hide a value changed by the file.
        for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]);
    }
}

TEST(NavBake, DamagedFilesAreReportedNotTrusted) {
    const std::vector<uint8_t> good =
        SerializeNavMesh(BakeNavMesh(nav_test::Block(), NavBakeSettings{}));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Half the file keeps the magic and version intact, so the parser gets as far as the checksum
    // before it notices the loss.
    std::vector<uint8_t> truncated(good.begin(),
                                   good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<uint8_t> flipped = good;
    // Flips a single bit 100 bytes before the end, in the part that the checksum covers.
    flipped[good.size() - 100] ^= 0x40;
    std::vector<uint8_t> version = good;
    // The magic takes bytes 0 to 7, so byte 8 is the low byte of the little-endian version, which
    // then reads as 99.
    version[8] = 99;
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    const Case cases[] = {{"empty", {}, "not a navmesh file"},
                          {"truncated", truncated, "checksum"},
                          {"one byte changed", flipped, "checksum"},
                          {"other version", version, "format version 99"},
                          {"other magic", magic, "not a navmesh file"}};
    for (const Case& c : cases) {
        NavMeshData data;
        std::string error;
        EXPECT_FALSE(ParseNavMesh(c.bytes, data, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }

    // Sound framing around tiles Detour cannot read: refused, and the service has no mesh.
    NavMeshData garbage = BakeNavMesh(nav_test::Block(), NavBakeSettings{});
    for (auto& tile : garbage.tiles) std::fill(tile.begin(), tile.end(), 0x5a);
    // Besides the tiles of overwritten bytes, one of three bytes is too short to hold even a tile
    // header.
    garbage.tiles.push_back({1, 2, 3});
    Runtime runtime;
    engine::CreateFrameServices(runtime);
    std::string error;
    EXPECT_FALSE(runtime.Get<Navigation>().Use(garbage, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(runtime.Get<Navigation>().hasNavMesh());
}

// Files with a right checksum and crafted contents: refused before Detour follows them.
TEST(NavBake, CraftedContentsAreRefusedBeforeDetourSeesThem) {
    const NavMeshData good = BakeNavMesh(nav_test::Block(), NavBakeSettings{});
    ASSERT_FALSE(good.empty());
    // Views the first tile's bytes as Detour's header, so that a case can edit a field in place.
    auto header = [](NavMeshData& d) { return reinterpret_cast<dtMeshHeader*>(d.tiles[0].data()); };
    // Finds the first polygon by Detour's tile layout: header, vertices, then polygons, each part
    // padded to 4 bytes. Ten vertices of three floats take 120 bytes, so the polygons start 120
    // bytes after the padded header. The offset depends on vertCount, which must still be intact
    // when this is called.
    auto firstPoly = [](NavMeshData& d) {
        const dtMeshHeader* h = reinterpret_cast<dtMeshHeader*>(d.tiles[0].data());
        const size_t at = ((sizeof(dtMeshHeader) + 3) & ~size_t{3}) +
                          ((sizeof(float) * 3 * h->vertCount + 3) & ~size_t{3});
        return reinterpret_cast<dtPoly*>(d.tiles[0].data() + at);
    };
    struct Case {
        const char* name;
        std::function<void(NavMeshData&)> craft;
        const char* reason;
    };
    // The salt case asks for 12 bits of tiles and 12 of polygons, which leaves 8 of a 32-bit
    // reference where Detour wants at least 10. Neighbours are stored as index plus one, with 0
    // for no neighbour, so a 1 in polygon 0 names polygon 0 itself.
    const Case cases[] = {
        {"a tile table of gigabytes", [](NavMeshData& d) { d.maxTiles = 1 << 30; },
         "beyond the limits"},
        {"no room for salt",
         [](NavMeshData& d) { d.maxTiles = 1 << 12, d.maxPolysPerTile = 1 << 12; },
         "beyond the limits"},
        {"more tiles than room",
         [](NavMeshData& d) { d.maxTiles = 1, d.tiles.push_back(d.tiles[0]); }, "tiles for room"},
        {"infinite tile size", [](NavMeshData& d) { d.tileWidth = INFINITY; }, "tile size"},
        {"counts past the tile", [&](NavMeshData& d) { header(d)->vertCount = 60000; },
         "bytes but it has"},
        {"negative count", [&](NavMeshData& d) { header(d)->bvNodeCount = -5; }, "outside 0.."},
        {"polygons beyond the limit",
         [&](NavMeshData& d) { header(d)->polyCount = d.maxPolysPerTile + 1; }, "outside 0.."},
        {"a vertex index past the end", [&](NavMeshData& d) { firstPoly(d)->verts[0] = 9999; },
         "names vertex 9999"},
        {"a neighbour past the end", [&](NavMeshData& d) { firstPoly(d)->neis[0] = 9999; },
         "names neighbour 9999"},
        {"a polygon its own neighbour", [&](NavMeshData& d) { firstPoly(d)->neis[0] = 1; },
         "polygon 0 names itself as its neighbour"},
        {"a neighbour that does not name it back",
         [&](NavMeshData& d) {
             dtPoly* polys = firstPoly(d);
             // Looks from the last polygon down for one with no edge leading to polygon 0 (stored
             // as 1), then makes polygon 0 claim it as a neighbour. The index is in range, so the
             // one-sided link is what is left to object to. If no such polygon existed, the mesh
             // would stay unchanged and the case would fail.
             for (int q = header(d)->polyCount - 1; q > 0; --q) {
                 bool namesFirst = false;
                 for (int v = 0; v < polys[q].vertCount; ++v) namesFirst |= polys[q].neis[v] == 1;
                 if (namesFirst) continue;
                 polys[0].neis[0] = static_cast<unsigned short>(q + 1);
                 return;
             }
         },
         "which does not name it back"},
        {"a vertex beyond the mesh's reach",
         [&](NavMeshData& d) {
             // Overwrites the x of the first vertex, which follows the padded header. A float
             // holds 1e8 exactly, so the message can be matched digit for digit.
             float x = 1e8f;
             std::memcpy(d.tiles[0].data() + ((sizeof(dtMeshHeader) + 3) & ~size_t{3}), &x,
                         sizeof x);
         },
         "vertex 0 lies at (100000000,"},
        {"off-mesh links", [&](NavMeshData& d) { header(d)->offMeshConCount = 1; }, "off-mesh"},
        {"a short tile", [](NavMeshData& d) { d.tiles[0].resize(8); },
         "shorter than a tile header"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one edit does not carry over into the next.
        NavMeshData crafted = good;
        c.craft(crafted);
        NavMeshData data;
        std::string error;
        // Serializing after the edit writes a checksum that fits the crafted bytes, so the refusal
        // has to come from the checks on the contents.
        EXPECT_FALSE(ParseNavMesh(SerializeNavMesh(crafted), data, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        error.clear();
        // The service takes mesh data without the parser, so it has to refuse the same edits
        // itself.
        EXPECT_FALSE(runtime.Get<Navigation>().Use(crafted, error)) << c.name;
        EXPECT_FALSE(runtime.Get<Navigation>().hasNavMesh()) << c.name;
    }
    NavMeshData data;
    std::string error;
    // The unedited mesh passes the same route, which ties the refusals above to the edits.
    EXPECT_TRUE(ParseNavMesh(SerializeNavMesh(good), data, error)) << error;
}

TEST(NavBake, EmptyOrBrokenGeometryBakesNothingAndDoesNotCrash) {
    EXPECT_TRUE(BakeNavMesh(NavGeometry{}, NavBakeSettings{}).empty());
    NavGeometry broken;
    broken.AddGround(0, 0, 0, 10, 10);
    broken.indices.insert(broken.indices.end(), {0, 1, 999});  // an index past the vertices
    NavGeometry wall;                                          // vertical only: nothing to walk on
    // The three points share z = 0, so the triangle stands upright and has no walkable slope.
    wall.AddTriangle({0, 0, 0}, {0, 3, 0}, {3, 0, 0});
    // One bad triangle must not cost the ground its mesh.
    EXPECT_FALSE(BakeNavMesh(broken, NavBakeSettings{}).empty());
    EXPECT_TRUE(BakeNavMesh(wall, NavBakeSettings{}).empty());
}

// A collider placed far away would make the bake work on a grid no int can index: the geometry
// is refused, with the reason, before Recast sees it.
TEST(NavBake, GeometryFarOutsideTheNavigationBoundsIsRefusedBeforeTheBake) {
    struct Case {
        const char* name;
        Vector3 boxAt;
        const char* reason;
    };
    // The second box is inside the 100000 m limit on each axis, but the extent from the ground to
    // it is about 1954 tiles a side, some 3.8 million in total. The third matters because
    // comparisons with NaN are false, so a plain "greater than the limit" test would let it
    // through.
    const Case cases[] = {
        {"a box ten thousand kilometres away", {1e7f, 0, 0}, "beyond the 100000 m"},
        {"a box spanning more tiles than a mesh holds", {50000, 0, 50000}, "more than the 16384"},
        {"a box at no number", {NAN, 0, 0}, "beyond the 100000 m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavGeometry geometry;
        geometry.AddGround(0, 0, 0, 40, 40);
        geometry.AddBox(c.boxAt, {2, 2, 2});
        EXPECT_NE(NavBakeRefusal(geometry, NavBakeSettings{}).find(c.reason), std::string::npos)
            << NavBakeRefusal(geometry, NavBakeSettings{});
        EXPECT_TRUE(BakeNavMesh(geometry, NavBakeSettings{}).empty());
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        runtime.Get<Navigation>().Build(geometry);
        EXPECT_FALSE(runtime.Get<Navigation>().hasNavMesh());
        EXPECT_TRUE(runtime.log.Contains("cannot build a navmesh"));
    }
    NavGeometry near;
    near.AddGround(0, 0, 0, 40, 40);
    // Far but allowed: about 5021 m by 40 m is 197 by 2 tiles, or 394, well under 16384.
    near.AddBox({5000, 0, 0}, {2, 2, 2});
    EXPECT_EQ(NavBakeRefusal(near, NavBakeSettings{}), "");
}

}  // namespace
}  // namespace engine
