#include "engine/navigation/navigation_impl.h"

#include <DetourCommon.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/core/runtime.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/nav_validate.h"

namespace engine {
namespace {

constexpr int kQueryNodes = 4096;
constexpr float kMaxAgentRadius = 1.0f;
// Slots of a crowd made for a scene without many agents yet.
constexpr int kCrowdFirstCapacity = 64;
constexpr size_t kCornersReserved = 64;  // of an agent's kept straight path
// Half extents tried in turn when pulling a point onto the mesh: near first, so that a point
// by a wall stays on its own side; then far enough to leave the inside of a large building.
constexpr float kPullExtents[][3] = {{1.0f, 2.0f, 1.0f}, {8.0f, 8.0f, 8.0f}, {64.0f, 32.0f, 64.0f}};
// A kept corner on the way counts as reached this near (horizontally); the path's end only
// once the agent is practically on it.
constexpr float kCornerReach = 0.3f;
constexpr float kEndReach = 0.01f;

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
    capacityLimit = std::max(1, capacity);
    // Detour's crowd walks every slot, used or not, several times a step: it is sized to the
    // agents there are, with room, and made larger when it fills (GrowCrowd).
    const auto enabled = static_cast<unsigned>(
        std::count_if(records.begin(), records.end(),
                      [](const AgentRecord& record) { return record.agent != nullptr; }));
    const int wanted = static_cast<int>(
        std::bit_ceil(std::max(static_cast<unsigned>(kCrowdFirstCapacity), 2 * enabled)));
    if (!query || dtStatusFailed(query->init(mesh, kQueryNodes)) ||
        !(crowd = MakeCrowd(std::min(wanted, capacityLimit)))) {
        DestroyMesh();
        error = "out of memory for the navigation query or crowd";
        return false;
    }
    // The buffers of whole paths and their corners, made with the mesh rather than at the
    // first long path in some later frame.
    straightBuffer.resize(static_cast<size_t>(kMaxPathPolys) * 3);
    pathBuffer.resize(kMaxPathPolys);
    for (AgentRecord& record : records) {
        if (record.agent) JoinCrowd(record);
    }
    return true;
}

dtCrowd* Navigation::Impl::MakeCrowd(int capacity) const {
    dtCrowd* made = dtAllocCrowd();
    if (!made || !made->init(capacity, kMaxAgentRadius, mesh)) {
        dtFreeCrowd(made);
        return nullptr;
    }
    // One set of sampling parameters per avoidance quality, low to high (index quality - 1).
    struct Sampling {
        unsigned char divisions, rings, depth;
    };
    constexpr Sampling kSampling[] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i) {
        dtObstacleAvoidanceParams avoidance = *made->getObstacleAvoidanceParams(i);
        avoidance.velBias = 0.5f;
        avoidance.adaptiveDivs = kSampling[i].divisions;
        avoidance.adaptiveRings = kSampling[i].rings;
        avoidance.adaptiveDepth = kSampling[i].depth;
        made->setObstacleAvoidanceParams(i, &avoidance);
    }
    return made;
}

int Navigation::Impl::AddToCrowd(const Vector3& onMesh, const dtCrowdAgentParams& params) {
    int index = crowd->addAgent(Ptr(onMesh), &params);
    if (index < 0 && GrowCrowd()) index = crowd->addAgent(Ptr(onMesh), &params);
    return index;
}

bool Navigation::Impl::GrowCrowd() {
    const int capacity = crowd->getAgentCount();
    if (capacity >= capacityLimit) return false;
    dtCrowd* grown = MakeCrowd(std::min(capacityLimit, 2 * capacity));
    if (!grown) return false;
    // Every agent keeps its slot (the crowd walks agents in slot order, and the slot decides
    // an agent's turn at shortcuts): slots are filled in order, the free ones given back after.
    for (int i = 0; i < capacity; ++i) {
        const dtCrowdAgent& from = *crowd->getAgent(i);
        const int index = grown->addAgent(from.npos, &from.params);
        dtCrowdAgent& to = *grown->getEditableAgent(index);
        if (!from.active) continue;
        to.state = from.state;
        to.partial = from.partial;
        to.corridor.reset(from.corridor.getFirstPoly(), from.corridor.getPos());
        if (from.corridor.getPathCount() > 0)
            to.corridor.setCorridor(from.corridor.getTarget(), from.corridor.getPath(),
                                    from.corridor.getPathCount());
        // The local boundary is arrays of numbers only; Detour gives it no copy.
        std::memcpy(static_cast<void*>(&to.boundary), &from.boundary, sizeof to.boundary);
        to.topologyOptTime = from.topologyOptTime;
        std::copy(std::begin(from.neis), std::end(from.neis), std::begin(to.neis));
        to.nneis = from.nneis;
        to.desiredSpeed = from.desiredSpeed;
        dtVcopy(to.npos, from.npos);
        dtVcopy(to.disp, from.disp);
        dtVcopy(to.dvel, from.dvel);
        dtVcopy(to.nvel, from.nvel);
        dtVcopy(to.vel, from.vel);
        std::copy(std::begin(from.cornerVerts), std::end(from.cornerVerts),
                  std::begin(to.cornerVerts));
        std::copy(std::begin(from.cornerFlags), std::end(from.cornerFlags),
                  std::begin(to.cornerFlags));
        std::copy(std::begin(from.cornerPolys), std::end(from.cornerPolys),
                  std::begin(to.cornerPolys));
        to.ncorners = from.ncorners;
        to.targetState = from.targetState;
        to.targetRef = from.targetRef;
        dtVcopy(to.targetPos, from.targetPos);
        to.targetReplan = from.targetReplan;
        to.targetReplanTime = from.targetReplanTime;
        to.targetPathqRef = DT_PATHQ_INVALID;
        // A path being found by the old crowd's queue is asked of the new one's: the same
        // request, from the same corridor, which may come back a step sooner or later.
        if (from.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH)
            to.targetState = DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE;
    }
    for (int i = 0; i < capacity; ++i) {
        if (!crowd->getAgent(i)->active) grown->removeAgent(i);
    }
    dtFreeCrowd(crowd);
    crowd = grown;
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
    record.crowdIndex = AddToCrowd(onMesh, params);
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
    record.cornerSteering = false;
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
    FillCache(record, ag);
    // Walked by the kept corners from the first after the agent's own position on.
    record.cache.index = record.cache.corners.size() > 1 ? 1 : 0;
    record.cornerSteering = true;
    record.steeredPartial = ag.partial || ag.corridor.getLastPoly() != ref;
    ag.targetState = DT_CROWDAGENT_TARGET_VELOCITY;
    SteerByCorners(record, ag, false);
    return true;
}

bool Navigation::Impl::CornerSteered(const AgentRecord& record, const dtCrowdAgent& ag) {
    return record.cornerSteering && record.hasTarget && record.cache.valid &&
           ag.targetState == DT_CROWDAGENT_TARGET_VELOCITY;
}

void Navigation::Impl::SteerByCorners(AgentRecord& record, dtCrowdAgent& ag, bool braking) {
    PathCache& cache = record.cache;
    const std::vector<Vector3>& corners = cache.corners;
    const Vector3 position = Vec(ag.npos);
    auto flatDistance = [&](const Vector3& corner) {
        return glm::length(Vector3(corner.x - position.x, 0.0f, corner.z - position.z));
    };
    while (cache.index < corners.size()) {
        const bool last = cache.index + 1 == corners.size();
        if (flatDistance(corners[cache.index]) >= (last ? kEndReach : kCornerReach)) break;
        ++cache.index;
    }
    Vector3 velocity(0.0f);
    if (!braking && cache.index < corners.size()) {
        Vector3 toCorner = corners[cache.index] - position;
        toCorner.y = 0.0f;
        const float distance = glm::length(toCorner);
        float speed = ag.params.maxSpeed;
        // Slowing down over the last two radii, as the crowd does at a path's end.
        if (cache.index + 1 == corners.size()) {
            const float slowDown = std::max(0.01f, ag.params.radius * 2.0f);
            speed *= std::min(1.0f, distance / slowDown);
        }
        if (distance > 0.0f) velocity = toCorner * (speed / distance);
    }
    dtVcopy(ag.targetPos, Ptr(velocity));
    ag.ncorners = 0;
    for (size_t i = cache.index; i < corners.size() && ag.ncorners < DT_CROWDAGENT_MAX_CORNERS;
         ++i, ++ag.ncorners) {
        dtVcopy(&ag.cornerVerts[ag.ncorners * 3], Ptr(corners[i]));
        ag.cornerFlags[ag.ncorners] = i + 1 == corners.size() ? DT_STRAIGHTPATH_END : 0;
        ag.cornerPolys[ag.ncorners] = 0;
    }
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
    record.crowdIndex = AddToCrowd(onMesh, params);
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
    if (CornerSteered(record, *ag))
        return record.steeredPartial ? NavPathStatus::Partial : NavPathStatus::Complete;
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
    const dtCrowdAgent& ag = *crowd->getAgent(record.crowdIndex);
    if (CornerSteered(record, ag)) return true;
    const unsigned char state = ag.targetState;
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
    if (CornerSteered(record, ag)) {
        const PathCache& cache = record.cache;
        const Vector3 position = Vec(ag.npos);
        if (cache.index >= cache.corners.size()) return glm::distance(position, cache.end);
        return glm::distance(position, cache.corners[cache.index]) + cache.suffix[cache.index];
    }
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
        const bool steered = CornerSteered(record, *ag);
        const bool valid =
            steered || (record.hasTarget && ag->targetState == DT_CROWDAGENT_TARGET_VALID);
        const float toEnd = !valid    ? 1e30f
                            : steered ? glm::distance(Vec(ag->npos), record.cache.end)
                                      : glm::distance(Vec(ag->npos), Vec(ag->corridor.getTarget()));
        if (!braking && agent.stoppingDistance > 0.0f && toEnd <= agent.stoppingDistance) {
            braking = Remaining(record) <= agent.stoppingDistance;
        }
        // Avoidance keeps a radius from the mesh's edges, which already lie a radius from the
        // walls: near the end of its path it would stop short of a goal by a wall.
        if (toEnd < std::max(3.0f * wanted.radius, 1.0f))
            wanted.updateFlags &= ~DT_CROWD_OBSTACLE_AVOIDANCE;
        if (braking) wanted.maxSpeed = 0.0f;
        if (steered) SteerByCorners(record, *ag, braking);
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
            // An agent standing where it stood sets nothing: its object's pose, and every
            // world pose kept below it, stay as they are.
            const Vector3 position = Vec(ag->npos);
            const Vector3 standing = transform.position();
            if (std::memcmp(&position, &standing, sizeof position) != 0) {
                transform.SetPosition(position);
                record.lastWritten = transform.position();
            } else {
                record.lastWritten = standing;
            }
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
}  // namespace engine
