/*
 * Chooses, installs and queries the active scene's navmesh on top of Detour. A scene load only
 * marks the mesh as pending; the first agent or query that needs it goes through LoadWhenNeeded to
 * LoadForScene, which tries the content file, then the cache file, then a fresh bake. Use installs
 * the result through Impl::MakeMesh and keeps a copy of the data, so mesh, data and origin must
 * change together. The queries then share the one Detour query object and the crowd's first
 * filter, while OnAfterUpdate steps the crowd. BakeScene writes the content file without
 * installing a mesh.
 */
#include "engine/navigation/navigation.h"
#include "engine/navigation/nav_validate.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/content_location.h"
#include "engine/core/runtime.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation_impl.h"

namespace engine {
namespace {

// The name becomes one leaf of a path. With no slash accepted and no leading dot, ".." and "a/b"
// are refused, while "Dock 2" passes.
bool ValidSceneFileName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == ' ' || c == '.';
    });
}

std::filesystem::path DefaultCacheDirectory() {
    // A relative or empty XDG_CACHE_HOME is ignored, as the XDG rules ask, and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg) / "backstreets" / "navmesh";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".cache" / "backstreets" / "navmesh";
    }
    return std::filesystem::temp_directory_path() / "backstreets" / "navmesh";
}

}  // namespace

// --- Navigation --------------------------------------------------------------------------------

Navigation::Navigation(Runtime& runtime) : impl_(std::make_unique<Impl>(runtime, *this)) {
    // The owner may change this later; when it is empty, LoadForScene neither reads nor writes a
    // cache file.
    cacheDirectory = DefaultCacheDirectory();
    // Made after a scene load: that scene's navmesh is still to come.
    impl_->loadPending = !runtime.scenes.GetActiveScene().name.empty();
}

// Defined here because Impl is complete in this file; the header only declares it, and unique_ptr
// needs the whole type to delete it.
Navigation::~Navigation() = default;

// The mesh in use stays as it is; the new source counts from the next GatherGeometry. An empty
// function brings back the default static colliders.
void Navigation::SetGeometrySource(NavGeometrySource source) {
    impl_->source = std::move(source);
}

NavGeometry Navigation::GatherGeometry() {
    if (impl_->source) return impl_->source(impl_->runtime);
    return DefaultSceneGeometry(impl_->runtime);
}

void Navigation::SetProgressCallback(NavProgressCallback callback) {
    impl_->progress = std::move(callback);
}

void Navigation::LoadWhenNeeded() const {
    const Runtime& runtime = impl_->runtime;
    // While the scene is still loading the flag stays set, so a later call tries again.
    // LoadForScene clears it, so a failed load is not repeated by every query.
    if (!impl_->loadPending || !loadSceneNavMesh || runtime.scenes.loading()) return;
    // Loading fills the cache behind the const queries; the object itself is never const.
    const_cast<Navigation&>(*this).LoadForScene(runtime.scenes.GetActiveScene().name);
}

bool Navigation::Use(const NavMeshData& data, std::string& error) {
    impl_->loadPending = false;
    // MakeMesh destroys the old mesh before it checks the new data. After a failure there is no
    // mesh at all, and data and origin are reset to agree with that.
    if (!impl_->MakeMesh(data, agentCapacity, error)) {
        impl_->data = {};
        impl_->origin = NavMeshOrigin::None;
        return false;
    }
    impl_->data = data;
    // LoadForScene also comes through here and writes the real origin over this one afterwards.
    impl_->origin = NavMeshOrigin::Code;
    return true;
}

// Whichever step fails, the previous mesh is gone afterwards: each failing path ends in Clear or
// in a refused Use.
void Navigation::Build(const NavGeometry& geometry) {
    if (const std::string refusal = NavBakeRefusal(geometry, bakeSettings); !refusal.empty()) {
        impl_->runtime.log.Errorf("navmesh: cannot build a navmesh: {}", refusal);
        Clear();
        return;
    }
    NavMeshData data = BakeNavMesh(geometry, bakeSettings);
    std::string error;
    if (data.empty()) {
        Clear();
        return;
    }
    if (!Use(data, error))
        impl_->runtime.log.Errorf("navmesh: the built mesh was refused: {}", error);
}

void Navigation::Clear() {
    // Without this the next query would load the scene's mesh again and undo the Clear.
    // DestroyMesh also takes the agents out of the crowd, though their records remain.
    impl_->loadPending = false;
    impl_->DestroyMesh();
    impl_->data = {};
    impl_->origin = NavMeshOrigin::None;
}

// May be slow the first time: asking can read a file or run a whole bake.
bool Navigation::hasNavMesh() const {
    LoadWhenNeeded();
    return impl_->mesh != nullptr;
}
bool Navigation::meshLoadPending() const {
    // Reads the flag without loading; calling LoadWhenNeeded here would end the very state being
    // asked about.
    return impl_->loadPending;
}
NavMeshOrigin Navigation::origin() const {
    LoadWhenNeeded();
    return impl_->origin;
}
// The reference is to the stored copy, whose contents change with the next Use or Clear.
const NavMeshData& Navigation::data() const {
    LoadWhenNeeded();
    return impl_->data;
}

void Navigation::LoadForScene(const std::string& sceneName) {
    // Cleared before anything else runs: a geometry source that asked hasNavMesh() would otherwise
    // start this load again from inside itself.
    impl_->loadPending = false;
    Log& log = impl_->runtime.log;
    const NavGeometry geometry = GatherGeometry();
    if (geometry.empty()) {
        Clear();
        return;
    }
    // The hash covers the bake settings as well as the geometry, so changing either makes both the
    // baked and the cached file stale.
    const uint64_t hash = NavGeometryHash(geometry, bakeSettings);
    const bool fileName = ValidSceneFileName(sceneName);
    if (!fileName) {
        log.Warningf(
            "navmesh: scene name '{}' cannot name a file; building its navmesh without saving it",
            sceneName);
    }

    // A file that is present, sound and current is used; any other is named in a warning.
    auto tryFile = [&](const std::filesystem::path& path, NavMeshOrigin origin) {
        NavMeshData data;
        std::string error;
        const NavFileStatus status = ReadNavMeshFile(path, data, error);
        if (status == NavFileStatus::Missing) return false;
        if (status == NavFileStatus::Damaged) {
            log.Warningf("navmesh: {} is damaged ({}); rebuilding", path.string(), error);
            return false;
        }
        // Compared before Use, because a refused or replaced mesh cannot be brought back.
        if (data.geometryHash != hash) {
            log.Warningf(
                "navmesh: {} is stale (the scene's static geometry or the bake settings changed); "
                "rebuilding. Run `backstreets bake {}` to update it",
                path.string(), sceneName);
            return false;
        }
        // The file was readable, but its tiles can still fail validation or be refused by Detour.
        if (!Use(data, error)) {
            log.Warningf("navmesh: {} is damaged ({}); rebuilding", path.string(), error);
            return false;
        }
        impl_->origin = origin;
        return true;
    };
    const std::string fileLeaf = sceneName + ".navmesh";
    // A stale or damaged content file does not end the search: a current cache file is still
    // preferred to a new bake.
    if (fileName && tryFile(impl_->runtime.Get<ContentLocation>().Folder("navmesh") / fileLeaf,
                            NavMeshOrigin::Baked))
        return;
    if (fileName && !cacheDirectory.empty() &&
        tryFile(cacheDirectory / fileLeaf, NavMeshOrigin::Cache))
        return;

    if (const std::string refusal = NavBakeRefusal(geometry, bakeSettings); !refusal.empty()) {
        Clear();
        log.Errorf("navmesh: cannot build the navmesh of '{}': {}", sceneName, refusal);
        return;
    }
    log.Infof("navmesh: building the navmesh of '{}'", sceneName);
    NavProgressCallback bar = TerminalProgressBar("navmesh " + sceneName);
    NavMeshData data = BakeNavMesh(geometry, bakeSettings, [&](int done, int total) {
        if (bar) bar(done, total);
        if (impl_->progress) impl_->progress(done, total);
    });
    std::string error;
    if (data.empty()) {
        Clear();
        log.Warningf("navmesh: the static geometry of '{}' has no walkable ground", sceneName);
        return;
    }
    // No Clear is needed on refusal, since Use has already dropped the mesh, data and origin.
    if (!Use(data, error)) {
        log.Errorf("navmesh: the built mesh of '{}' was refused: {}", sceneName, error);
        return;
    }
    impl_->origin = NavMeshOrigin::Rebuilt;
    if (fileName && !cacheDirectory.empty()) {
        const std::filesystem::path path = cacheDirectory / fileLeaf;
        // A failed write costs only time: the mesh is already in use, and the next load bakes
        // again.
        if (!WriteNavMeshFile(path, data, error)) log.Warningf("navmesh: not cached: {}", error);
    }
}

bool Navigation::SamplePosition(const Vector3& near, float maxDistance, Vector3& onMesh) const {
    LoadWhenNeeded();
    if (!impl_->query || maxDistance < 0.0f) return false;
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    // Detour reports success with a zero ref when the box holds no polygon, so both are checked.
    if (dtStatusFailed(impl_->query->findNearestPoly(Ptr(near), extents, impl_->crowd->getFilter(0),
                                                     &ref, nearest)) ||
        !ref) {
        return false;
    }
    // The search volume is a box, so its corners reach too far. With maxDistance 2, a point 1.5
    // away on both x and z is 2.12 away and is refused.
    if (glm::distance(Vec(nearest), near) > maxDistance) return false;
    onMesh = Vec(nearest);
    return true;
}

NavPathStatus Navigation::CalculatePath(const Vector3& from, const Vector3& to,
                                        std::vector<Vector3>& corners) const {
    corners.clear();
    LoadWhenNeeded();
    dtPolyRef startRef = 0, endRef = 0;
    Vector3 start, end;
    // Pull widens its search in steps, so ends well off the mesh can still get a path. Invalid
    // leaves corners empty.
    if (!impl_->Pull(from, startRef, start) || !impl_->Pull(to, endRef, end))
        return NavPathStatus::Invalid;
    std::vector<dtPolyRef> path(kMaxPathPolys);
    int count = 0;
    const dtStatus status =
        impl_->query->findPath(startRef, endRef, Ptr(start), Ptr(end), impl_->crowd->getFilter(0),
                               path.data(), &count, kMaxPathPolys);
    if (dtStatusFailed(status) || count == 0) return NavPathStatus::Invalid;
    // When the goal cannot be reached, findPath ends at the polygon it found nearest to it. A path
    // A, B, C towards a goal in D is therefore partial.
    const bool partial =
        path[static_cast<size_t>(count - 1)] != endRef || dtStatusDetail(status, DT_PARTIAL_RESULT);
    Vector3 goal = end;
    // The straight path must end inside the last polygon of the corridor, so the goal moves to
    // that polygon's closest point.
    if (path[static_cast<size_t>(count - 1)] != endRef) {
        float nearest[3];
        impl_->query->closestPointOnPoly(path[static_cast<size_t>(count - 1)], Ptr(end), nearest,
                                         nullptr);
        goal = Vec(nearest);
    }
    std::vector<float> straight(static_cast<size_t>(kMaxPathPolys) * 3);
    int straightCount = 0;
    impl_->query->findStraightPath(Ptr(start), Ptr(goal), path.data(), count, straight.data(),
                                   nullptr, nullptr, &straightCount, kMaxPathPolys);
    for (int i = 0; i < straightCount; ++i)
        corners.push_back(Vec(&straight[static_cast<size_t>(i) * 3]));
    return partial ? NavPathStatus::Partial : NavPathStatus::Complete;
}

void Navigation::NavMeshLines(std::vector<Vector3>& lines) const {
    lines.clear();
    const dtNavMesh* mesh = impl_->mesh;
    if (!mesh) return;
    const Vector3 lift(0.0f, 0.05f, 0.0f);
    for (int t = 0; t < mesh->getMaxTiles(); ++t) {
        const dtMeshTile* tile = mesh->getTile(t);
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() != DT_POLYTYPE_GROUND) continue;
            for (int j = 0; j < poly.vertCount; ++j) {
                // Detour stores 0 for a border, a flagged value for a tile edge, and otherwise the
                // neighbour's index plus one. Polygon 3 holding 3 borders polygon 2 and skips the
                // edge; polygon 2 holds 4 and draws it.
                const unsigned short neighbour = poly.neis[j];
                // An edge shared inside the tile is drawn once, by the polygon of lower index.
                if (neighbour != 0 && !(neighbour & DT_EXT_LINK) && neighbour - 1 < p) continue;
                const float* a = &tile->verts[poly.verts[j] * 3];
                const float* b = &tile->verts[poly.verts[(j + 1) % poly.vertCount] * 3];
                lines.push_back(Vec(a) + lift);
                lines.push_back(Vec(b) + lift);
            }
        }
    }
}

void Navigation::AgentPathLines(std::vector<Vector3>& lines) const {
    lines.clear();
    const dtCrowd* crowd = impl_->crowd;
    if (!crowd) return;
    // Higher than the 0.05 of NavMeshLines, so that paths show above the mesh edges.
    const Vector3 lift(0.0f, 0.1f, 0.0f);
    for (const AgentRecord& record : impl_->records) {
        if (!record.agent || record.crowdIndex < 0 || !record.hasTarget) continue;
        const dtCrowdAgent& ag = *impl_->crowd->getAgent(record.crowdIndex);
        Vector3 from = Vec(ag.npos);
        for (int i = 0; i < ag.ncorners; ++i) {
            const Vector3 corner = Vec(&ag.cornerVerts[i * 3]);
            lines.push_back(from + lift);
            lines.push_back(corner + lift);
            from = corner;
        }
        // Beyond the next corners the rest of the route is shown as one straight segment.
        const Vector3 end =
            Impl::CornerSteered(record, ag) ? record.cache.end : Vec(ag.corridor.getTarget());
        // Skips a segment of no length when the listed corners already reach the end.
        if (glm::distance(from, end) > 0.01f) {
            lines.push_back(from + lift);
            lines.push_back(end + lift);
        }
    }
}

int Navigation::agentCount() const {
    int count = 0;
    // Free slots have no agent, and an agent that found no mesh or no room has a negative
    // crowdIndex; neither is counted.
    for (const AgentRecord& record : impl_->records)
        count += record.agent && record.crowdIndex >= 0 ? 1 : 0;
    return count;
}

void Navigation::OnAfterUpdate() {
    // Loading comes before Step, so waiting agents join the new crowd and move in the same frame.
    // Without agents the mesh stays pending.
    if (impl_->loadPending && impl_->HasAgents()) LoadWhenNeeded();
    impl_->Step(impl_->runtime.time.deltaTime);
}

void Navigation::OnSceneLoaded() {
    // The last scene's mesh went with it. This one's comes when first needed: now, when the
    // scene brought agents.
    Clear();
    // Must follow Clear, which resets the flag. If the scene still counts as loading here,
    // OnAfterUpdate tries again.
    impl_->loadPending = true;
    if (impl_->HasAgents()) LoadWhenNeeded();
}

// --- baking a scene ---------------------------------------------------------------------------

bool BakeScene(Runtime& runtime, const std::string& sceneName, std::filesystem::path& writtenPath,
               std::string& error) {
    Navigation& navigation = runtime.Get<Navigation>();
    if (!ValidSceneFileName(sceneName)) {
        error = "scene name '" + sceneName + "' cannot name a file";
        return false;
    }
    const bool autoLoad = navigation.loadSceneNavMesh;
    // Keeps the scene load from reading or building a mesh of its own. The old value is put back
    // before the result is checked, so a failed load restores it too.
    navigation.loadSceneNavMesh = false;
    const bool loaded = runtime.scenes.LoadNow(sceneName);
    navigation.loadSceneNavMesh = autoLoad;
    if (!loaded) {
        error = "scene '" + sceneName + "' could not be loaded (see the log)";
        return false;
    }
    const NavGeometry geometry = navigation.GatherGeometry();
    if (geometry.empty()) {
        error = "scene '" + sceneName + "' has no static colliders to bake";
        return false;
    }
    if (const std::string refusal = NavBakeRefusal(geometry, navigation.bakeSettings);
        !refusal.empty()) {
        error = "scene '" + sceneName + "' cannot be baked: " + refusal;
        return false;
    }
    const NavMeshData data =
        BakeNavMesh(geometry, navigation.bakeSettings, TerminalProgressBar("navmesh " + sceneName));
    if (data.empty()) {
        error = "scene '" + sceneName + "' has no walkable ground";
        return false;
    }
    // Set before writing, so the caller has the path even when the write fails; earlier failures
    // leave it untouched.
    writtenPath = runtime.Get<ContentLocation>().Folder("navmesh") / (sceneName + ".navmesh");
    if (!WriteNavMeshFile(writtenPath, data, error)) return false;
    runtime.log.Infof("navmesh: baked {} ({} tiles)", writtenPath.string(), data.tiles.size());
    return true;
}

}  // namespace engine
