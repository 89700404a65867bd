#pragma once
// Navigation: the navmesh of the active scene and the one crowd that moves its agents.
//
//   auto& navigation = runtime.Get<Navigation>();
//
// A scene's navmesh is loaded when the scene first needs it: at its first agent (agents made
// with the scene: once it has loaded), path query, position sample, or question about the
// mesh (hasNavMesh, origin, data). A scene that needs none (the title) reads no navmesh file.
// The mesh is taken from content/navmesh/<scene>.navmesh when its geometry hash matches the
// scene's static geometry; a missing, stale or damaged file is reported (stale and damaged
// ones by name) and the mesh is rebuilt, with progress shown, and cached in the user's cache
// directory ($XDG_CACHE_HOME/backstreets/navmesh, else ~/.cache/backstreets/navmesh), where
// the next load finds it.
//
// Agents (NavMeshAgent) move in OnAfterUpdate: after Update, scheduled calls and routines,
// before animation.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/service.h"
#include "engine/navigation/nav_bake.h"
#include "engine/navigation/nav_geometry.h"

namespace engine {

class Runtime;
class NavMeshAgent;

enum class NavPathStatus {
    Complete,  // the path reaches the destination
    Partial,   // the destination cannot be reached; the path ends at the closest point
    Invalid,   // no path (no navmesh, or nothing on the mesh near either end)
};

// Where the active navmesh came from.
enum class NavMeshOrigin { None, Baked, Cache, Rebuilt, Code };

// Gives the static geometry of the active scene.
using NavGeometrySource = std::function<NavGeometry(Runtime&)>;

class Navigation : public Service {
public:
    explicit Navigation(Runtime& runtime);
    ~Navigation() override;
    Navigation(const Navigation&) = delete;
    Navigation& operator=(const Navigation&) = delete;

    // Settings, read when the next navmesh is made.
    NavBakeSettings bakeSettings;
    std::filesystem::path cacheDirectory;  // set from the environment at construction
    // [Limit: >= 1] the most agents the crowd may hold at once: it is made for those the scene
    // has (64 at least) and made twice as large when it fills, up to this.
    int agentCapacity = 4096;
    bool loadSceneNavMesh = true;  // false: scenes get no navmesh by themselves (baking)
    // How a new destination is planned. False (the game's way): the crowd plans a few steps
    // at once and the rest through its small queue of requests in later frames, the agent
    // walking the partial path meanwhile. True: the whole path and its corners are found at
    // once, in the call that sets the destination (what a full path query costs per request),
    // and the agent walks those corners (heading for the next, passing it within 0.3 m)
    // instead of the crowd finding its next corners again from the path at every step.
    bool planWholePaths = false;

    // The scene's static geometry; by default the static colliders of the scene.
    void SetGeometrySource(NavGeometrySource source);
    NavGeometry GatherGeometry();
    // Told of bake progress (for a window's loading line), besides the terminal bar.
    void SetProgressCallback(NavProgressCallback callback);

    // The scene's navmesh now: baked file, else cache, else rebuild and cache.
    void LoadForScene(const std::string& sceneName);
    // Bakes `geometry` now and makes it the active navmesh (in place of the scene's).
    void Build(const NavGeometry& geometry);
    // Makes `data` the active navmesh (in place of the scene's); false, with the reason, when
    // Detour refuses it.
    bool Use(const NavMeshData& data, std::string& error);
    // No navmesh until the next scene load.
    void Clear();
    bool hasNavMesh() const;
    // True while the active scene's navmesh is still to come: nothing has needed it yet.
    bool meshLoadPending() const;
    NavMeshOrigin origin() const;
    const NavMeshData& data() const;

    // Queries. Positions are pulled onto the mesh within `maxDistance` (horizontally and
    // vertically).
    bool SamplePosition(const Vector3& near, float maxDistance, Vector3& onMesh) const;
    // Corners of the shortest path from `from` to `to`, both ends included.
    NavPathStatus CalculatePath(const Vector3& from, const Vector3& to,
                                std::vector<Vector3>& corners) const;

    // Debug view: segments as pairs of points (line list), for the renderer to draw while the
    // debug key is held. Polygon edges of the navmesh, and each agent's remaining path. The
    // view shows a loaded mesh only: looking is no need for one.
    void NavMeshLines(std::vector<Vector3>& lines) const;
    void AgentPathLines(std::vector<Vector3>& lines) const;

    int agentCount() const;  // agents in the crowd

    void OnAfterUpdate() override;
    void OnSceneLoaded() override;

    struct Impl;

private:
    friend class NavMeshAgent;
    // Loads the active scene's navmesh if it has not been yet and the scene is whole.
    void LoadWhenNeeded() const;
    std::unique_ptr<Impl> impl_;
};

// Bakes the static geometry of the scene `sceneName` into
// <content root>/navmesh/<scene>.navmesh. The runtime's scene source must be set. Loads the
// scene into `runtime`; returns false with the reason when the scene cannot be loaded or the
// file not written. `writtenPath` names the file.
bool BakeScene(Runtime& runtime, const std::string& sceneName, std::filesystem::path& writtenPath,
               std::string& error);

}  // namespace engine
