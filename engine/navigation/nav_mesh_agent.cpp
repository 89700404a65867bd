/*
 * Connects an agent component to its record in the navigation service and, through that, to its
 * agent in the Detour crowd. Enabling takes a record and joins the crowd or prompts the mesh to
 * load; disabling undoes this and frees the record for reuse. In between, the methods look up the
 * live record and crowd agent afresh and keep no pointer to them, since either may be absent.
 * Without a crowd agent, queries fall back to neutral answers such as 0, Invalid or the
 * transform's position.
 */
#include "engine/navigation/nav_mesh_agent.h"

#include "engine/core/runtime.h"
#include "engine/navigation/navigation_impl.h"

namespace engine {

// Registers the fields under their names, with value ranges for the numeric ones, plus ResetPath
// as an operation. The check returns the first broken rule as text, or an empty string when the
// values are acceptable. Its height test is written as a negation so that NaN is refused as well.
void NavMeshAgent::Describe(TypeInfo<NavMeshAgent>& t) {
    t.Name("NavMeshAgent");
    t.Field("speed", &NavMeshAgent::speed, {0, 100});
    t.Field("acceleration", &NavMeshAgent::acceleration, {0, 1000});
    t.Field("angularSpeed", &NavMeshAgent::angularSpeed, {0, 36000});
    t.Field("stoppingDistance", &NavMeshAgent::stoppingDistance, {0, 1000});
    t.Field("radius", &NavMeshAgent::radius, {0.05, 5});
    t.Field("height", &NavMeshAgent::height, {0.1, 10});
    t.Field("updateRotation", &NavMeshAgent::updateRotation);
    t.Field("updatePosition", &NavMeshAgent::updatePosition);
    t.Field("isStopped", &NavMeshAgent::isStopped);
    t.Field(
        "obstacleAvoidanceType", &NavMeshAgent::obstacleAvoidanceType,
        {{"NoObstacleAvoidance", ObstacleAvoidanceType::NoObstacleAvoidance},
         {"LowQualityObstacleAvoidance", ObstacleAvoidanceType::LowQualityObstacleAvoidance},
         {"MedQualityObstacleAvoidance", ObstacleAvoidanceType::MedQualityObstacleAvoidance},
         {"GoodQualityObstacleAvoidance", ObstacleAvoidanceType::GoodQualityObstacleAvoidance},
         {"HighQualityObstacleAvoidance", ObstacleAvoidanceType::HighQualityObstacleAvoidance}});
    t.Operation("ResetPath", &NavMeshAgent::ResetPath);
    t.Check([](const NavMeshAgent& a) -> std::string {
        if (a.speed < 0.0f) return "speed must not be negative";
        if (a.acceleration < 0.0f) return "acceleration must not be negative";
        if (a.stoppingDistance < 0.0f) return "stoppingDistance must not be negative";
        if (a.radius < 0.0f) return "radius must not be negative";
        if (!(a.height > 0.0f)) return "height must be above 0";
        return {};
    });
}

// Reuses the most recently freed record if there is one, and otherwise appends a new one. The
// reference to the record is taken after the append, because growing the list may move its
// elements. The record is reset to clear what its former user left, and names this agent before
// the crowd is joined or the mesh is loaded.
void NavMeshAgent::OnEnable() {
    navigation_ = &runtime().Get<Navigation>();
    Navigation::Impl& impl = *navigation_->impl_;
    if (!impl.freeRecords.empty()) {
        slot_ = impl.freeRecords.back();
        impl.freeRecords.pop_back();
    } else {
        slot_ = static_cast<int>(impl.records.size());
        impl.records.emplace_back();
    }
    AgentRecord& record = impl.records[static_cast<size_t>(slot_)];
    record = AgentRecord{};
    record.agent = this;
    if (impl.crowd)
        impl.JoinCrowd(record);
    else
        navigation_->LoadWhenNeeded();  // an agent needs the mesh; loading it joins every agent
}

// Does nothing for an agent that holds no record, so a second call is harmless. The crowd is left
// while the record still names the agent; after that the slot goes on the free list, where the
// next enabled agent may pick it up.
void NavMeshAgent::OnDisable() {
    if (!navigation_ || slot_ < 0) return;
    Navigation::Impl& impl = *navigation_->impl_;
    impl.LeaveCrowd(impl.records[static_cast<size_t>(slot_)]);
    impl.records[static_cast<size_t>(slot_)].agent = nullptr;
    impl.freeRecords.push_back(slot_);
    slot_ = -1;
    // A disabled agent forgets its path, as a fresh one would.
    hasDestination_ = false;
}

// Stores the target before looking for a crowd agent, so the wish survives when there is none yet.
// It also stays stored when the request to the crowd fails, so false does not mean the destination
// was forgotten.
bool NavMeshAgent::SetDestination(const Vector3& target) {
    destination_ = target;
    hasDestination_ = true;
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    if (!live.crowdAgent) return false;
    return live.impl->RequestTarget(*live.record, target);
}

Vector3 NavMeshAgent::pulledDestination() const {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    if (live.crowdAgent && live.record->hasTarget) return live.record->target;
    return destination_;
}

// Clears the wish even when the agent is in no crowd. For a live agent, the crowd's target, the
// record's target and the cached corners have to go together, or later queries could report a
// route that has been dropped.
void NavMeshAgent::ResetPath() {
    hasDestination_ = false;
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    if (!live.crowdAgent) return;
    live.impl->crowd->resetMoveTarget(live.record->crowdIndex);
    live.record->hasTarget = false;
    live.record->cache.valid = false;
}

// Tests for a record and a crowd rather than a crowd agent, so an agent that has not got a place
// in the crowd can still be given one here. Without them the transform is moved directly and the
// result is false. Otherwise success is read from whether the record holds a crowd index
// afterwards.
bool NavMeshAgent::Warp(const Vector3& position) {
    hasDestination_ = false;
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    if (!live.record || !live.impl->crowd) {
        transform().SetPosition(position);
        return false;
    }
    live.impl->Warp(*live.record, position, false);
    return live.record->crowdIndex >= 0;
}

float NavMeshAgent::remainingDistance() const {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    return live.crowdAgent ? live.impl->Remaining(*live.record) : 0.0f;
}

bool NavMeshAgent::hasPath() const {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    return live.crowdAgent && live.impl->HasPath(*live.record);
}

bool NavMeshAgent::pathPending() const {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    return live.crowdAgent && live.impl->Pending(*live.record);
}

NavPathStatus NavMeshAgent::pathStatus() const {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    return live.crowdAgent ? live.impl->StatusOf(*live.record) : NavPathStatus::Invalid;
}

std::vector<Vector3> NavMeshAgent::pathCorners() const {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    std::vector<Vector3> corners;
    if (!live.crowdAgent || !live.record->hasTarget) return corners;
    // Corner-steered agents follow the cached corners, so the answer comes from the cache; for
    // others the corners are worked out from the crowd agent.
    if (Navigation::Impl::CornerSteered(*live.record, *live.crowdAgent)) {
        // From where the agent stands along the kept corners still ahead.
        const PathCache& cache = live.record->cache;
        corners.push_back(Vec(live.crowdAgent->npos));
        // With five cached corners and index 2, the result is the agent's position followed by
        // corners 2, 3 and 4.
        corners.insert(corners.end(), cache.corners.begin() + static_cast<long>(cache.index),
                       cache.corners.end());
        return corners;
    }
    live.impl->FullCorners(*live.crowdAgent, corners);
    return corners;
}

Vector3 NavMeshAgent::steeringTarget() const {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    if (!live.crowdAgent) return transform().position();
    if (live.crowdAgent->ncorners == 0) return Vec(live.crowdAgent->npos);
    // The crowd stores its corners as a flat run of floats, and the first three are the nearest
    // corner.
    return Vec(live.crowdAgent->cornerVerts);
}

// Reads the velocity the crowd wants along the path, before avoidance of other agents alters it.
Vector3 NavMeshAgent::desiredVelocity() const {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    return live.crowdAgent ? Vec(live.crowdAgent->dvel) : Vector3(0.0f);
}

Vector3 NavMeshAgent::velocity() const {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    if (!live.crowdAgent) return Vector3(0.0f);
    // A velocity set by the caller takes precedence over the crowd's own.
    if (live.record->hasOverride) return live.record->overrideVelocity;
    return Vec(live.crowdAgent->vel);
}

// Leaves the velocity in the record for the navigation service and moves nothing itself. The value
// is dropped when the agent is not in the crowd.
void NavMeshAgent::SetVelocity(const Vector3& velocity) {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    if (!live.crowdAgent) return;
    live.record->hasOverride = true;
    live.record->overrideVelocity = velocity;
}

Vector3 NavMeshAgent::nextPosition() const {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    return live.crowdAgent ? Vec(live.crowdAgent->npos) : transform().position();
}

// Being in the crowd is not enough: an agent whose state is invalid, or that is crossing an
// off-mesh link, gives false.
bool NavMeshAgent::isOnNavMesh() const {
    const Navigation::Impl::Live live = Navigation::Impl::Find(*this);
    return live.crowdAgent && live.crowdAgent->state == DT_CROWDAGENT_STATE_WALKING;
}

}  // namespace engine
