#pragma once
// TrafficDriver: the driver of one traffic car. It keeps to its lane at street speed, slows
// for corners, keeps its distance to what is ahead, stops for people, police, the player and
// parked cars in its way, and waits at crossings for its signal or its turn. Its car stays a
// drivable vehicle of the game (tag "Vehicle", controller, entry zone, "DoorSpawn"): when the
// player gets in, the driver hands the car over and leaves it on foot.
//
// The TrafficManager of the scene steps every driver, in a fixed order, in its physics step;
// the driver has no hooks of its own.

#include <array>

#include "engine/core/engine.h"

namespace engine {
class Rigidbody;
class VehicleController;
class AudioSource;
}  // namespace engine

namespace game {

class TrafficManager;
struct LaneGraph;

// Why a traffic car is waiting (or None while it drives).
enum class TrafficWait {
    None,
    Light,
    GiveWay,
    Car,
    ParkedCar,
    Pedestrian,
    Police,
    Player,
    Hit,
    PullOver
};
const char* TrafficWaitName(TrafficWait wait);

class TrafficDriver : public engine::Behaviour {
public:
    using SealedType = TrafficDriver;  // no subtypes: found without a cast
    // [Units: m/s] [Limit: 1..30] cruising speed on a straight street.
    float streetSpeed = 11.0f;
    // [Units: m/s] [Limit: 1..20] speed through a right turn (a left turn, being wider, a
    // third faster).
    float cornerSpeed = 4.5f;
    // [Units: m] [Limit: 0.5..10] bumper-to-bumper distance kept to what stands ahead.
    float standingGap = 2.5f;

    static void Describe(engine::TypeInfo<TrafficDriver>& t);
    // Back to what a new driver holds (its car, pooled, given out again).
    void ResetForPool();

    // Run state, for tests, the debug view and the soak.
    TrafficWait waitReason() const { return wait_; }
    float stillSeconds() const { return stillSeconds_; }
    float speed() const { return speed_; }
    int lane() const;  // the lane it is on, or the lane its turn leads to
    int piece() const { return route_[0]; }
    float along() const { return along_; }
    int honks() const { return honks_; }
    int committedCrossing() const { return committedCrossing_; }
    // The points of its plan ahead, as the debug view draws them.
    static constexpr int kPlanPoints = 16;
    int planCount() const { return planCount_; }
    const engine::Vector3& planPoint(int i) const { return plan_[static_cast<size_t>(i)]; }

private:
    friend class TrafficManager;

    // Set up by the manager when it places the car.
    void Begin(TrafficManager& manager, int lane, float along);
    // One physics step of driving.
    void Drive(TrafficManager& manager, float dt);

    int ChooseTurn(TrafficManager& manager, int lane);
    void TrackProgress(const LaneGraph& graph);
    engine::Vector3 PointAhead(const LaneGraph& graph, float distance) const;
    // The same, moved `shift_` to the right of the route (pulled over to the kerb).
    engine::Vector3 ShiftedAhead(const LaneGraph& graph, float distance) const;
    // Whether the player's car is coming at it fast: it pulls over and lets him by.
    bool PlayerComing(const TrafficManager& manager) const;
    void SamplePlan(const LaneGraph& graph, float reach);
    // [Units: m] from the car's centre, along its plan, to the first thing it must stop
    // behind (a large number when nothing); `wait` says what it is.
    float ObstacleAhead(TrafficManager& manager, TrafficWait& wait) const;
    float RouteDistanceToEndOf(const LaneGraph& graph, int routeIndex) const;

    engine::Ref<engine::VehicleController> controller_;
    engine::Ref<engine::Rigidbody> body_;
    engine::Ref<engine::AudioSource> horn_;
    float halfLength_ = 2.15f;
    float halfWidth_ = 0.9f;
    float wheelBase_ = 2.9f;

    std::array<int, 3> route_{};  // pieces: the one it is on, then the next two
    float along_ = 0.0f;          // [Units: m] of its centre along route_[0]
    int committedCrossing_ = -1;  // the crossing it has been let into, until it is through
    int committedTurn_ = -1;

    TrafficWait wait_ = TrafficWait::None;
    float stillSeconds_ = 0.0f;
    float speed_ = 0.0f;
    float hitSeconds_ = 0.0f;
    float shift_ = 0.0f;
    float blockingSeconds_ = 0.0f;  // [Units: s] the player's car stuck against it  // [Units: m]
                                    // right of its lane, while it pulls over
    int honks_ = 0;
    engine::Vector3 lastVelocity_{0.0f};
    bool velocityKnown_ = false;

    std::array<engine::Vector3, kPlanPoints> plan_{};
    std::array<float, kPlanPoints> planDistance_{};
    // Each leg of the plan from point i to i + 1: its direction and length (0: no leg), worked
    // out once for all the obstacles it is measured against.
    std::array<engine::Vector3, kPlanPoints> planUnit_{};
    std::array<float, kPlanPoints> planSpan_{};
    int planCount_ = 0;
};

}  // namespace game
