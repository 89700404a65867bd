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

constexpr int kQueryNodes = 4096;
constexpr float kMaxAgentRadius = 1.0f;
constexpr int kMaxPathPolys = 2048;
constexpr size_t kCornersReserved = 64;  // of an agent's kept straight path
// Half extents tried in turn when pulling a point onto the mesh: near first, so that a point
// by a wall stays on its own side; then far enough to leave the inside of a large building.
constexpr float kPullExtents[][3] = {{1.0f, 2.0f, 1.0f}, {8.0f, 8.0f, 8.0f}, {64.0f, 32.0f, 64.0f}};

const float* Ptr(const Vector3& v) {
    return &v.x;
}
Vector3 Vec(const float* p) {
    return Vector3(p[0], p[1], p[2]);
}

bool ValidSceneFileName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == ' ' || c == '.';
    });
}

std::filesystem::path DefaultCacheDirectory() {
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg) / "backstreets" / "navmesh";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".cache" / "backstreets" / "navmesh";
    }
    return std::filesystem::temp_directory_path() / "backstreets" / "navmesh";
}

}  // namespace

// --- Impl ------------------------------------------------------------------------------------

Navigation::Impl::Impl(Runtime& r, const Navigation& navigation) : runtime(r), owner(navigation) {}

Navigation::Impl::~Impl() {
    DestroyMesh();
}

void Navigation::Impl::DestroyMesh() {
    for (AgentRecord& record : records) record.crowdIndex = -1;
    dtFreeCrowd(crowd);
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    crowd = nullptr;
    query = nullptr;
    mesh = nullptr;
}

bool Navigation::Impl::MakeMesh(const NavMeshData& source, int capacity, std::string& error) {
    DestroyMesh();
    if (source.empty()) {
        error = "the navmesh has no tiles";
        return false;
    }
    if (!ValidateNavMeshData(source, error)) return false;
    mesh = dtAllocNavMesh();
    dtNavMeshParams params{};
    params.orig[0] = source.origin.x;
    params.orig[1] = source.origin.y;
    params.orig[2] = source.origin.z;
    params.tileWidth = source.tileWidth;
    params.tileHeight = source.tileHeight;
    params.maxTiles = source.maxTiles;
    params.maxPolys = source.maxPolysPerTile;
    if (!mesh || dtStatusFailed(mesh->init(&params))) {
        DestroyMesh();
        error = "Detour refused the mesh parameters";
        return false;
    }
    for (size_t i = 0; i < source.tiles.size(); ++i) {
        const auto& tile = source.tiles[i];
        auto* copy = static_cast<unsigned char*>(dtAlloc(tile.size(), DT_ALLOC_PERM));
        std::memcpy(copy, tile.data(), tile.size());
        if (dtStatusFailed(mesh->addTile(copy, static_cast<int>(tile.size()), DT_TILE_FREE_DATA, 0,
                                         nullptr))) {
            dtFree(copy);
            DestroyMesh();
            error = "Detour refused tile " + std::to_string(i);
            return false;
        }
    }
    query = dtAllocNavMeshQuery();
    crowd = dtAllocCrowd();
    if (!query || dtStatusFailed(query->init(mesh, kQueryNodes)) || !crowd ||
        !crowd->init(std::max(1, capacity), kMaxAgentRadius, mesh)) {
        DestroyMesh();
        error = "out of memory for the navigation query or crowd";
        return false;
    }
    // The buffers of whole paths and their corners, made with the mesh rather than at the
    // first long path in some later frame.
    straightBuffer.resize(static_cast<size_t>(kMaxPathPolys) * 3);
    pathBuffer.resize(kMaxPathPolys);
    // One set of sampling parameters per avoidance quality, low to high (index quality - 1).
    struct Sampling {
        unsigned char divisions, rings, depth;
    };
    constexpr Sampling kSampling[] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i) {
        dtObstacleAvoidanceParams avoidance = *crowd->getObstacleAvoidanceParams(i);
        avoidance.velBias = 0.5f;
        avoidance.adaptiveDivs = kSampling[i].divisions;
        avoidance.adaptiveRings = kSampling[i].rings;
        avoidance.adaptiveDepth = kSampling[i].depth;
        crowd->setObstacleAvoidanceParams(i, &avoidance);
    }
    for (AgentRecord& record : records) {
        if (record.agent) JoinCrowd(record);
    }
    return true;
}

dtCrowdAgentParams Navigation::Impl::ParamsOf(const NavMeshAgent& agent) {
    dtCrowdAgentParams params{};
    params.radius = std::max(0.0f, agent.radius);
    params.height = std::max(0.01f, agent.height);
    params.maxAcceleration = std::max(0.0f, agent.acceleration);
    params.maxSpeed = std::max(0.0f, agent.speed);
    params.collisionQueryRange = params.radius * 12.0f;
    params.pathOptimizationRange = params.radius * 30.0f;
    params.separationWeight = 2.0f;
    params.updateFlags = kCrowdUpdateFlags;
    const int quality = static_cast<int>(agent.obstacleAvoidanceType);
    if (quality == 0) {
        params.updateFlags &= ~(DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION);
        // Without avoidance, neighbours matter only once they touch.
        params.collisionQueryRange = params.radius + kMaxAgentRadius;
    }
    params.obstacleAvoidanceType = static_cast<unsigned char>(std::clamp(quality - 1, 0, 3));
    params.queryFilterType = 0;
    return params;
}

bool Navigation::Impl::Pull(const Vector3& point, dtPolyRef& ref, Vector3& onMesh) const {
    if (!query) return false;
    const dtQueryFilter* filter = crowd->getFilter(0);
    for (const auto& extents : kPullExtents) {
        float nearest[3];
        ref = 0;
        if (dtStatusSucceed(query->findNearestPoly(Ptr(point), extents, filter, &ref, nearest)) &&
            ref) {
            onMesh = Vec(nearest);
            return true;
        }
    }
    return false;
}

void Navigation::Impl::JoinCrowd(AgentRecord& record) {
    NavMeshAgent& agent = *record.agent;
    const Vector3 position = agent.transform().position();
    dtPolyRef ref = 0;
    Vector3 onMesh = position;
    if (!Pull(position, ref, onMesh)) {
        runtime.log.WarningOnce("navmesh-agent-off-mesh:" + agent.gameObject().name,
                                "NavMeshAgent on '" + agent.gameObject().name +
                                    "': no navmesh near its position; it stays where it is");
        return;
    }
    const dtCrowdAgentParams params = ParamsOf(agent);
    record.crowdIndex = crowd->addAgent(Ptr(onMesh), &params);
    if (record.crowdIndex < 0) {
        runtime.log.WarningOnce("navmesh-crowd-full",
                                "NavMeshAgent: the crowd is full (" +
                                    std::to_string(crowd->getAgentCount()) +
                                    " agents); raise Navigation::agentCapacity");
        return;
    }
    record.applied = params;
    record.hasOverride = false;
    record.cache.valid = false;
    // Room for a long route, taken when the agent joins rather than at its first long path
    // in some later frame (growing by doubling cost a few allocations per agent).
    record.cache.corners.reserve(kCornersReserved);
    record.cache.suffix.reserve(kCornersReserved);
    if (agent.updatePosition) {
        agent.transform().SetPosition(onMesh);
        record.lastWritten = agent.transform().position();
    } else {
        record.lastWritten = position;
    }
    if (agent.hasDestination_) RequestTarget(record, agent.destination_);
}

void Navigation::Impl::LeaveCrowd(AgentRecord& record) {
    if (crowd && record.crowdIndex >= 0) crowd->removeAgent(record.crowdIndex);
    record.crowdIndex = -1;
    record.hasTarget = false;
    record.hasOverride = false;
    record.cache.valid = false;
}

bool Navigation::Impl::RequestTarget(AgentRecord& record, const Vector3& target) {
    if (!crowd || record.crowdIndex < 0) return false;
    dtPolyRef ref = 0;
    Vector3 onMesh;
    if (!Pull(target, ref, onMesh)) {
        crowd->resetMoveTarget(record.crowdIndex);
        record.hasTarget = false;
        record.cache.valid = false;
        runtime.log.WarningOnce("navmesh-destination-off-mesh:" + record.agent->gameObject().name,
                                "NavMeshAgent on '" + record.agent->gameObject().name +
                                    "': no navmesh near the destination");
        return false;
    }
    const dtCrowdAgent* ag = crowd->getAgent(record.crowdIndex);
    // The same destination again (patrols set it every frame) keeps the path being followed.
    const bool following = ag->targetState != DT_CROWDAGENT_TARGET_NONE &&
                           ag->targetState != DT_CROWDAGENT_TARGET_FAILED;
    if (record.hasTarget && following && ref == record.targetRef &&
        glm::distance(onMesh, record.target) < 0.01f) {
        return true;
    }
    record.hasTarget = true;
    record.target = onMesh;
    record.targetRef = ref;
    record.cache.valid = false;
    if (!owner.planWholePaths || !PlanWholePath(record, ref, onMesh))
        crowd->requestMoveTarget(record.crowdIndex, ref, Ptr(onMesh));
    return true;
}

bool Navigation::Impl::PlanWholePath(AgentRecord& record, dtPolyRef ref, const Vector3& onMesh) {
    dtCrowdAgent& ag = *crowd->getEditableAgent(record.crowdIndex);
    if (ag.state != DT_CROWDAGENT_STATE_WALKING || !ag.corridor.getFirstPoly()) return false;
    pathBuffer.resize(kMaxPathPolys);
    int count = 0;
    const dtQueryFilter* filter = crowd->getFilter(0);
    const dtStatus status = query->findPath(ag.corridor.getFirstPoly(), ref, ag.npos, Ptr(onMesh),
                                            filter, pathBuffer.data(), &count, kMaxPathPolys);
    if (dtStatusFailed(status) || count == 0) return false;
    // As the crowd does with a path from its queue: a path that stops short of the goal ends
    // at the closest point of its last polygon.
    const dtPolyRef last = pathBuffer[static_cast<size_t>(count - 1)];
    float goal[3];
    dtVcopy(goal, Ptr(onMesh));
    if (last != ref) query->closestPointOnPoly(last, Ptr(onMesh), goal, nullptr);
    ag.corridor.setCorridor(goal, pathBuffer.data(), count);
    ag.boundary.reset();
    ag.partial = last != ref || dtStatusDetail(status, DT_PARTIAL_RESULT);
    ag.targetRef = ref;
    dtVcopy(ag.targetPos, Ptr(onMesh));
    ag.targetPathqRef = DT_PATHQ_INVALID;
    ag.targetReplan = false;
    ag.targetReplanTime = 0.0f;
    ag.targetState = DT_CROWDAGENT_TARGET_VALID;
    // The next corners at once, as the crowd's step would find them.
    ag.ncorners = ag.corridor.findCorners(ag.cornerVerts, ag.cornerFlags, ag.cornerPolys,
                                          DT_CROWDAGENT_MAX_CORNERS, query, filter);
    FillCache(record, ag);
    return true;
}

void Navigation::Impl::Warp(AgentRecord& record, const Vector3& position, bool keepTarget) {
    const bool hadTarget = record.hasTarget;
    const Vector3 target = record.target;
    if (crowd && record.crowdIndex >= 0) crowd->removeAgent(record.crowdIndex);
    record.crowdIndex = -1;
    record.hasTarget = false;
    record.hasOverride = false;
    record.cache.valid = false;
    dtPolyRef ref = 0;
    Vector3 onMesh;
    if (!crowd || !Pull(position, ref, onMesh)) return;
    const dtCrowdAgentParams params = ParamsOf(*record.agent);
    record.crowdIndex = crowd->addAgent(Ptr(onMesh), &params);
    if (record.crowdIndex < 0) return;
    record.applied = params;
    NavMeshAgent& agent = *record.agent;
    if (agent.updatePosition) {
        agent.transform().SetPosition(onMesh);
        record.lastWritten = agent.transform().position();
    }
    if (keepTarget && hadTarget) RequestTarget(record, target);
}

NavPathStatus Navigation::Impl::StatusOf(const AgentRecord& record) const {
    if (!crowd || record.crowdIndex < 0 || !record.hasTarget) return NavPathStatus::Invalid;
    const dtCrowdAgent* ag = crowd->getAgent(record.crowdIndex);
    switch (ag->targetState) {
        case DT_CROWDAGENT_TARGET_VALID:
            return ag->partial || ag->corridor.getLastPoly() != ag->targetRef
                       ? NavPathStatus::Partial
                       : NavPathStatus::Complete;
        case DT_CROWDAGENT_TARGET_REQUESTING:
        case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
        case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
            return NavPathStatus::Partial;
        default:
            return NavPathStatus::Invalid;
    }
}

bool Navigation::Impl::Pending(const AgentRecord& record) const {
    if (!crowd || record.crowdIndex < 0 || !record.hasTarget) return false;
    const unsigned char state = crowd->getAgent(record.crowdIndex)->targetState;
    return state == DT_CROWDAGENT_TARGET_REQUESTING ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool Navigation::Impl::HasPath(const AgentRecord& record) const {
    if (!crowd || record.crowdIndex < 0 || !record.hasTarget) return false;
    const unsigned char state = crowd->getAgent(record.crowdIndex)->targetState;
    return state == DT_CROWDAGENT_TARGET_VALID || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

void Navigation::Impl::FullCorners(const dtCrowdAgent& ag, std::vector<Vector3>& corners) const {
    corners.clear();
    const int npath = ag.corridor.getPathCount();
    if (npath == 0) return;
    straightBuffer.resize(static_cast<size_t>(kMaxPathPolys) * 3);
    int count = 0;
    query->findStraightPath(ag.npos, ag.corridor.getTarget(), ag.corridor.getPath(), npath,
                            straightBuffer.data(), nullptr, nullptr, &count, kMaxPathPolys);
    for (int i = 0; i < count; ++i)
        corners.push_back(Vec(&straightBuffer[static_cast<size_t>(i) * 3]));
}

void Navigation::Impl::FillCache(AgentRecord& record, const dtCrowdAgent& ag) const {
    PathCache& cache = record.cache;
    FullCorners(ag, cache.corners);
    cache.suffix.assign(cache.corners.size(), 0.0f);
    for (size_t i = cache.corners.size(); i-- > 1;)
        cache.suffix[i - 1] =
            cache.suffix[i] + glm::distance(cache.corners[i - 1], cache.corners[i]);
    cache.valid = true;
    cache.index = 0;
    cache.end = Vec(ag.corridor.getTarget());
    cache.lastPoly = ag.corridor.getLastPoly();
}

float Navigation::Impl::CorridorLength(AgentRecord& record, const dtCrowdAgent& ag) const {
    const Vector3 position = Vec(ag.npos);
    const Vector3 end = Vec(ag.corridor.getTarget());
    // The crowd's few next corners already reach the end: add them up.
    if (ag.ncorners == 0) return glm::distance(position, end);
    if (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) {
        float length = 0.0f;
        Vector3 from = position;
        for (int i = 0; i < ag.ncorners; ++i) {
            const Vector3 corner = Vec(&ag.cornerVerts[i * 3]);
            length += glm::distance(from, corner);
            from = corner;
        }
        return length;
    }
    // A longer path: the whole straight path is kept and found again by the next corner, so
    // that it is recomputed only when the corridor changes.
    PathCache& cache = record.cache;
    const Vector3 next = Vec(ag.cornerVerts);
    auto find = [&]() -> int {
        if (!cache.valid || cache.end != end || cache.lastPoly != ag.corridor.getLastPoly())
            return -1;
        for (size_t j = cache.index; j < cache.corners.size(); ++j) {
            if (glm::distance(cache.corners[j], next) < 0.05f) return static_cast<int>(j);
        }
        return -1;
    };
    int j = find();
    if (j < 0) {
        FillCache(record, ag);
        j = find();
        if (j < 0) {
            // The crowd's corner is not on the straight path from here (it is steering around
            // someone): measure from the agent along the straight path.
            cache.index = 0;
            return cache.suffix.empty()
                       ? glm::distance(position, end)
                       : glm::distance(position, cache.corners[0]) + cache.suffix[0];
        }
    }
    cache.index = static_cast<size_t>(j);
    return glm::distance(position, next) + cache.suffix[static_cast<size_t>(j)];
}

float Navigation::Impl::Remaining(AgentRecord& record) const {
    if (!crowd || record.crowdIndex < 0 || !record.hasTarget) return 0.0f;
    const dtCrowdAgent& ag = *crowd->getAgent(record.crowdIndex);
    switch (ag.targetState) {
        case DT_CROWDAGENT_TARGET_VALID:
            return CorridorLength(record, ag);
        case DT_CROWDAGENT_TARGET_REQUESTING:
            return glm::distance(Vec(ag.npos), Vec(ag.targetPos));
        case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
        case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
            return CorridorLength(record, ag) +
                   glm::distance(Vec(ag.corridor.getTarget()), Vec(ag.targetPos));
        default:
            return 0.0f;
    }
}

Navigation::Impl::Live Navigation::Impl::Find(const NavMeshAgent& agent) {
    Live live;
    if (!agent.navigation_ || agent.slot_ < 0) return live;
    live.impl = agent.navigation_->impl_.get();
    live.record = &live.impl->records[static_cast<size_t>(agent.slot_)];
    if (live.impl->crowd && live.record->crowdIndex >= 0)
        live.crowdAgent = live.impl->crowd->getAgent(live.record->crowdIndex);
    return live;
}

bool Navigation::Impl::HasAgents() const {
    return std::any_of(records.begin(), records.end(),
                       [](const AgentRecord& record) { return record.agent != nullptr; });
}

void Navigation::Impl::Step(float dt) {
    if (!crowd || dt <= 0.0f) return;
    // Inputs: moves made by other code, settings changed since the last step, braking.
    for (AgentRecord& record : records) {
        if (!record.agent || record.crowdIndex < 0) continue;
        NavMeshAgent& agent = *record.agent;
        if (agent.updatePosition) {
            const Vector3 position = agent.transform().position();
            if (glm::distance(position, record.lastWritten) > 1e-3f) {
                Warp(record, position, true);
                if (record.crowdIndex < 0) continue;
            }
        }
        dtCrowdAgent* ag = crowd->getEditableAgent(record.crowdIndex);
        dtCrowdAgentParams wanted = ParamsOf(agent);
        bool braking = agent.isStopped;
        const bool valid = record.hasTarget && ag->targetState == DT_CROWDAGENT_TARGET_VALID;
        const float toEnd =
            valid ? glm::distance(Vec(ag->npos), Vec(ag->corridor.getTarget())) : 1e30f;
        if (!braking && agent.stoppingDistance > 0.0f && toEnd <= agent.stoppingDistance) {
            braking = Remaining(record) <= agent.stoppingDistance;
        }
        // Avoidance keeps a radius from the mesh's edges, which already lie a radius from the
        // walls: near the end of its path it would stop short of a goal by a wall.
        if (toEnd < std::max(3.0f * wanted.radius, 1.0f))
            wanted.updateFlags &= ~DT_CROWD_OBSTACLE_AVOIDANCE;
        if (braking) wanted.maxSpeed = 0.0f;
        // An agent that wants to stand (braking, or without a target since it last stood)
        // asks avoidance and separation for a velocity within a speed of 0: they can only
        // answer 0, which is the velocity it already wants. They are left out.
        const bool standing =
            braking || (ag->targetState == DT_CROWDAGENT_TARGET_NONE && ag->desiredSpeed == 0.0f);
        if (standing && !record.hasOverride)
            wanted.updateFlags &= ~(DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION);
        if (std::memcmp(&wanted, &record.applied, sizeof wanted) != 0) {
            ag->params = wanted;
            record.applied = wanted;
        }
        if (record.hasOverride) {
            dtVcopy(ag->vel, Ptr(record.overrideVelocity));
            record.before = Vec(ag->npos);
        }
    }

    crowd->update(dt, nullptr);

    // Outputs: root motion, then the transforms.
    const dtQueryFilter* filter = crowd->getFilter(0);
    ++stepCount;
    for (AgentRecord& record : records) {
        if (!record.agent || record.crowdIndex < 0) continue;
        NavMeshAgent& agent = *record.agent;
        dtCrowdAgent* ag = crowd->getEditableAgent(record.crowdIndex);
        // A shortcut to the corner after next when it is in plain view, as the crowd would
        // look for on every step; the next step steers by it.
        if ((record.crowdIndex + stepCount) % kShortcutPeriod == 0 &&
            ag->state == DT_CROWDAGENT_STATE_WALKING && ag->ncorners > 0 &&
            ag->targetState != DT_CROWDAGENT_TARGET_NONE &&
            ag->targetState != DT_CROWDAGENT_TARGET_VELOCITY) {
            const float* target = &ag->cornerVerts[std::min(1, ag->ncorners - 1) * 3];
            ag->corridor.optimizePathVisibility(target, ag->params.pathOptimizationRange, query,
                                                filter);
        }
        if (record.hasOverride) {
            // The set velocity moves the agent over the mesh from where it was; walls stop it.
            const Vector3 wanted = record.before + record.overrideVelocity * dt;
            ag->corridor.movePosition(Ptr(wanted), query, filter);
            dtVcopy(ag->npos, ag->corridor.getPos());
            dtVcopy(ag->vel, Ptr(record.overrideVelocity));
            record.hasOverride = false;
        }
        Transform& transform = agent.transform();
        if (agent.updatePosition) {
            transform.SetPosition(Vec(ag->npos));
            record.lastWritten = transform.position();
        }
        if (agent.updateRotation) {
            const Vector3 flat(ag->vel[0], 0.0f, ag->vel[2]);
            if (glm::length(flat) > 0.05f) {
                transform.SetRotation(RotateTowards(transform.rotation(), LookRotation(flat),
                                                    agent.angularSpeed * dt));
            }
        }
    }
}

// --- Navigation --------------------------------------------------------------------------------

Navigation::Navigation(Runtime& runtime) : impl_(std::make_unique<Impl>(runtime, *this)) {
    cacheDirectory = DefaultCacheDirectory();
    // Made after a scene load: that scene's navmesh is still to come.
    impl_->loadPending = !runtime.scenes.GetActiveScene().name.empty();
}

Navigation::~Navigation() = default;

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
    if (!impl_->loadPending || !loadSceneNavMesh || runtime.scenes.loading()) return;
    // Loading fills the cache behind the const queries; the object itself is never const.
    const_cast<Navigation&>(*this).LoadForScene(runtime.scenes.GetActiveScene().name);
}

bool Navigation::Use(const NavMeshData& data, std::string& error) {
    impl_->loadPending = false;
    if (!impl_->MakeMesh(data, agentCapacity, error)) {
        impl_->data = {};
        impl_->origin = NavMeshOrigin::None;
        return false;
    }
    impl_->data = data;
    impl_->origin = NavMeshOrigin::Code;
    return true;
}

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
    impl_->loadPending = false;
    impl_->DestroyMesh();
    impl_->data = {};
    impl_->origin = NavMeshOrigin::None;
}

bool Navigation::hasNavMesh() const {
    LoadWhenNeeded();
    return impl_->mesh != nullptr;
}
bool Navigation::meshLoadPending() const {
    return impl_->loadPending;
}
NavMeshOrigin Navigation::origin() const {
    LoadWhenNeeded();
    return impl_->origin;
}
const NavMeshData& Navigation::data() const {
    LoadWhenNeeded();
    return impl_->data;
}

void Navigation::LoadForScene(const std::string& sceneName) {
    impl_->loadPending = false;
    Log& log = impl_->runtime.log;
    const NavGeometry geometry = GatherGeometry();
    if (geometry.empty()) {
        Clear();
        return;
    }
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
        if (data.geometryHash != hash) {
            log.Warningf(
                "navmesh: {} is stale (the scene's static geometry or the bake settings changed); "
                "rebuilding. Run `backstreets bake {}` to update it",
                path.string(), sceneName);
            return false;
        }
        if (!Use(data, error)) {
            log.Warningf("navmesh: {} is damaged ({}); rebuilding", path.string(), error);
            return false;
        }
        impl_->origin = origin;
        return true;
    };
    const std::string fileLeaf = sceneName + ".navmesh";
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
    if (!Use(data, error)) {
        log.Errorf("navmesh: the built mesh of '{}' was refused: {}", sceneName, error);
        return;
    }
    impl_->origin = NavMeshOrigin::Rebuilt;
    if (fileName && !cacheDirectory.empty()) {
        const std::filesystem::path path = cacheDirectory / fileLeaf;
        if (!WriteNavMeshFile(path, data, error)) log.Warningf("navmesh: not cached: {}", error);
    }
}

bool Navigation::SamplePosition(const Vector3& near, float maxDistance, Vector3& onMesh) const {
    LoadWhenNeeded();
    if (!impl_->query || maxDistance < 0.0f) return false;
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(impl_->query->findNearestPoly(Ptr(near), extents, impl_->crowd->getFilter(0),
                                                     &ref, nearest)) ||
        !ref) {
        return false;
    }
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
    if (!impl_->Pull(from, startRef, start) || !impl_->Pull(to, endRef, end))
        return NavPathStatus::Invalid;
    std::vector<dtPolyRef> path(kMaxPathPolys);
    int count = 0;
    const dtStatus status =
        impl_->query->findPath(startRef, endRef, Ptr(start), Ptr(end), impl_->crowd->getFilter(0),
                               path.data(), &count, kMaxPathPolys);
    if (dtStatusFailed(status) || count == 0) return NavPathStatus::Invalid;
    const bool partial =
        path[static_cast<size_t>(count - 1)] != endRef || dtStatusDetail(status, DT_PARTIAL_RESULT);
    Vector3 goal = end;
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
        const Vector3 end = Vec(ag.corridor.getTarget());
        if (glm::distance(from, end) > 0.01f) {
            lines.push_back(from + lift);
            lines.push_back(end + lift);
        }
    }
}

int Navigation::agentCount() const {
    int count = 0;
    for (const AgentRecord& record : impl_->records)
        count += record.agent && record.crowdIndex >= 0 ? 1 : 0;
    return count;
}

void Navigation::OnAfterUpdate() {
    if (impl_->loadPending && impl_->HasAgents()) LoadWhenNeeded();
    impl_->Step(impl_->runtime.time.deltaTime);
}

void Navigation::OnSceneLoaded() {
    // The last scene's mesh went with it. This one's comes when first needed: now, when the
    // scene brought agents.
    Clear();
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
    writtenPath = runtime.Get<ContentLocation>().Folder("navmesh") / (sceneName + ".navmesh");
    if (!WriteNavMeshFile(writtenPath, data, error)) return false;
    runtime.log.Infof("navmesh: baked {} ({} tiles)", writtenPath.string(), data.tiles.size());
    return true;
}

}  // namespace engine
