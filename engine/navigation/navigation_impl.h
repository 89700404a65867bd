#pragma once
// Inside the navigation module only: the Detour objects behind Navigation and NavMeshAgent.

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <vector>

#include "engine/navigation/navigation.h"

namespace engine {

// Shortcuts along the path (Detour's visibility optimisation) are looked for by the
// navigation step itself, for each agent every kShortcutPeriod steps in turn, rather than by
// the crowd for every agent on every step.
inline constexpr unsigned char kCrowdUpdateFlags =
    DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_OBSTACLE_AVOIDANCE |
    DT_CROWD_SEPARATION;
inline constexpr int kShortcutPeriod = 4;
// Polygons of a whole path, and corners of its straight path.
inline constexpr int kMaxPathPolys = 2048;

// Detour's float triples and our vectors.
inline const float* Ptr(const Vector3& v) {
    return &v.x;
}
inline Vector3 Vec(const float* p) {
    return Vector3(p[0], p[1], p[2]);
}

// The static geometry of the active scene when no other source is set: its static colliders.
NavGeometry DefaultSceneGeometry(Runtime& runtime);

// The whole straight path of an agent whose route runs past the crowd's few next corners.
struct PathCache {
    bool valid = false;
    std::vector<Vector3> corners;
    std::vector<float> suffix;  // length from each corner to the end
    size_t index = 0;
    Vector3 end{0.0f};
    dtPolyRef lastPoly = 0;
};

struct AgentRecord {
    NavMeshAgent* agent = nullptr;  // null for a free record
    int crowdIndex = -1;            // -1 while not in the crowd
    dtCrowdAgentParams applied{};
    Vector3 lastWritten{0.0f};  // where the agent last put its transform
    bool hasTarget = false;
    Vector3 target{0.0f};  // the destination pulled onto the mesh
    dtPolyRef targetRef = 0;
    bool hasOverride = false;  // a velocity set for the next step
    Vector3 overrideVelocity{0.0f};
    Vector3 before{0.0f};
    PathCache cache;
    // A whole path planned at once is walked by its kept corners (`cache`): the crowd is
    // given the velocity towards the next one, instead of finding its corners again from the
    // corridor at every step.
    // The crowd keeps only the agent's own polygon of the corridor of an agent steered by
    // velocity: whether the kept path ends short of the destination is kept here.
    bool cornerSteering = false;
    bool steeredPartial = false;
};

struct Navigation::Impl {
    Impl(Runtime& runtime, const Navigation& owner);
    ~Impl();

    void DestroyMesh();
    bool MakeMesh(const NavMeshData& data, int capacity, std::string& error);
    // A crowd of `capacity` slots with the avoidance settings.
    dtCrowd* MakeCrowd(int capacity) const;
    // Adds an agent, making the crowd larger when it is full and below capacityLimit.
    int AddToCrowd(const Vector3& onMesh, const dtCrowdAgentParams& params);
    // Hands every agent, in its own slot, over to a crowd twice as large.
    bool GrowCrowd();
    static dtCrowdAgentParams ParamsOf(const NavMeshAgent& agent);
    bool Pull(const Vector3& point, dtPolyRef& ref, Vector3& onMesh) const;
    void JoinCrowd(AgentRecord& record);
    void LeaveCrowd(AgentRecord& record);
    bool RequestTarget(AgentRecord& record, const Vector3& target);
    // Plans the whole path of a crowd agent to `ref` at `onMesh` now and gives it to the
    // agent, with its corners kept for remainingDistance; false when no path was found.
    bool PlanWholePath(AgentRecord& record, dtPolyRef ref, const Vector3& onMesh);
    void FillCache(AgentRecord& record, const dtCrowdAgent& ag) const;
    void Warp(AgentRecord& record, const Vector3& position, bool keepTarget);
    NavPathStatus StatusOf(const AgentRecord& record) const;
    bool Pending(const AgentRecord& record) const;
    bool HasPath(const AgentRecord& record) const;
    float Remaining(AgentRecord& record) const;
    float CorridorLength(AgentRecord& record, const dtCrowdAgent& ag) const;
    void FullCorners(const dtCrowdAgent& ag, std::vector<Vector3>& corners) const;
    static bool CornerSteered(const AgentRecord& record, const dtCrowdAgent& ag);
    // The velocity towards the next kept corner (passing those reached), given to the crowd
    // for the next step; its next few corners are shown as the crowd's.
    static void SteerByCorners(AgentRecord& record, dtCrowdAgent& ag, bool braking);
    void Step(float dt);
    bool HasAgents() const;  // enabled agents, in a crowd or waiting for a mesh

    // An enabled agent's record and crowd agent; nulls while it is not in a crowd.
    struct Live {
        Impl* impl = nullptr;
        AgentRecord* record = nullptr;
        const dtCrowdAgent* crowdAgent = nullptr;
    };
    static Live Find(const NavMeshAgent& agent);

    Runtime& runtime;
    const Navigation& owner;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtCrowd* crowd = nullptr;
    int capacityLimit = 1;  // Navigation::agentCapacity when the mesh was made
    NavMeshData data;
    NavMeshOrigin origin = NavMeshOrigin::None;
    std::vector<AgentRecord> records;
    std::vector<int> freeRecords;
    NavGeometrySource source;
    NavProgressCallback progress;
    bool loadPending = false;
    int stepCount = 0;  // of the crowd, to take turns at looking for shortcuts
    mutable std::vector<float> straightBuffer;
    std::vector<dtPolyRef> pathBuffer;  // for whole paths
};

}  // namespace engine
