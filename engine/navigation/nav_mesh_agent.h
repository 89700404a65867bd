#pragma once
// NavMeshAgent: moves its object over the scene's navmesh towards a destination, in one
// crowd with every other agent (they steer around each other).
//
// Path planning: SetDestination pulls the point onto the mesh (a point inside a building
// goes to the nearest walkable place) and asks for a path. Short paths are found at the next
// navigation step; longer ones wait their turn in the planner's queue and are served in later
// frames, while the agent already walks the part found so far (pathPending is true until
// the whole path is known). An unreachable destination gives a path to the closest reachable
// point: hasPath true, pathStatus Partial.
//
// remainingDistance is measured along the whole path, from the agent to the path's end:
//   - 0 while the agent has no path (none asked for, ResetPath, Warp, disabled, no mesh);
//   - while a path is pending: the part planned so far plus the straight line from its end
//     to the destination;
//   - at the goal: the distance still left, which is at most stoppingDistance once it stops.
//
// Root motion: SetVelocity(v) each frame moves the agent by v for that frame (over the mesh,
// never through a wall) while the path and desiredVelocity still follow the route.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/navigation/navigation.h"

namespace engine {

// How an agent steers round the agents it meets. Without avoidance it heads straight for its
// next corner; the crowd still pushes overlapping agents apart, as solid bodies would be.
// The qualities sample more candidate velocities each step, at a higher cost.
enum class ObstacleAvoidanceType {
    NoObstacleAvoidance,
    LowQualityObstacleAvoidance,
    MedQualityObstacleAvoidance,
    GoodQualityObstacleAvoidance,
    HighQualityObstacleAvoidance,
};

class NavMeshAgent : public Behaviour {
public:
    // Settable from scene files.
    float speed = 3.5f;             // [Units: m/s] [Limit: >= 0] top speed along the path
    float acceleration = 8.0f;      // [Units: m/s^2] [Limit: >= 0]
    float angularSpeed = 120.0f;    // [Units: degrees/s] turning of the body
    float stoppingDistance = 0.0f;  // [Units: m] stops this close to the path's end
    float radius = 0.4f;            // [Units: m] for steering around other agents
    float height = 1.8f;            // [Units: m]
    bool updateRotation = true;     // the agent turns the body towards its motion
    bool updatePosition = true;     // the agent moves the transform
    ObstacleAvoidanceType obstacleAvoidanceType =
        ObstacleAvoidanceType::LowQualityObstacleAvoidance;
    // Stopped agents brake and stand, keeping their path; clearing it resumes the path.
    bool isStopped = false;

    static void Describe(TypeInfo<NavMeshAgent>& t);

    void OnEnable();
    void OnDisable();

    // False when no point of the mesh is near `target` (or the agent is not on a mesh yet:
    // the destination is then planned when it joins one).
    bool SetDestination(const Vector3& target);
    // The destination as it was set, so that code can compare it with the point it gave.
    Vector3 destination() const { return destination_; }
    // The destination as pulled onto the mesh, where the agent is heading (as given, until
    // it has been pulled).
    Vector3 pulledDestination() const;
    void ResetPath();
    // Moves the agent to the nearest mesh point to `position`; drops the path.
    bool Warp(const Vector3& position);

    float remainingDistance() const;
    bool hasPath() const;
    bool pathPending() const;
    NavPathStatus pathStatus() const;
    // The remaining path: the agent's position, then each corner to the path's end.
    std::vector<Vector3> pathCorners() const;
    Vector3 steeringTarget() const;   // the next corner
    Vector3 desiredVelocity() const;  // along the path, at up to `speed`
    Vector3 velocity() const;
    void SetVelocity(const Vector3& velocity);
    // The agent's simulated position (differs from the transform when updatePosition is off).
    Vector3 nextPosition() const;
    bool isOnNavMesh() const;

private:
    friend class Navigation;
    friend struct Navigation::Impl;
    Navigation* navigation_ = nullptr;
    int slot_ = -1;  // the agent's record in the navigation service while enabled
    Vector3 destination_{0.0f};
    bool hasDestination_ = false;
};

}  // namespace engine
