#pragma once
// TrafficManager: the city's traffic. It keeps `carCount` traffic cars on the lanes of the
// scene's TrafficLanes, made from the car and truck templates and placed out of the player's
// view, and removes those left far behind him, so the count stays steady. It runs the
// crossings' signal phases (green, amber, red for each direction in turn), shows them on the
// crossings' traffic lights, and steps every car's TrafficDriver in its physics step.
//
// Traffic draws from a random stream of its own, seeded from the run's seed, so it never
// moves the shared sequence that the police, the people and the money draw from. The
// settings key "TrafficCars", when present, replaces `carCount` (0: no traffic), so a run
// can switch the traffic off.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "game/traffic/lane_graph.h"
#include "game/traffic/traffic_driver.h"

namespace game {

class TrafficLanes;
class MissionManager;

enum class SignalPhase { Green, Amber, Red };

class TrafficManager : public engine::Behaviour {
public:
    static constexpr std::string_view kCarsSetting = "TrafficCars";
    static constexpr int kMaxCars = 400;
    // Instances waiting in each look's pool beyond its share of carCount: a car left behind
    // goes back at the end of the frame in which the one placed for it is taken.
    static constexpr int kSparePooledCars = 2;

    // Kept for the run (templates stay across loads): each car template as the traffic drives
    // it, with its horn, map marker and driver, made once.
    struct Statics {
        std::vector<std::pair<const engine::GameObject*, engine::Ref<engine::GameObject>>>
            trafficTemplates;
    };

    int carCount = 24;  // [Limit: 0..400] cars kept in the streets
    std::vector<engine::Ref<engine::GameObject>> carTemplates;     // their looks, in turn
    std::vector<engine::Ref<engine::GameObject>> driverTemplates;  // who gets out when taken
    float spawnDistance = 70.0f;    // [Units: m] [Limit: > 0] nearest a car appears to the player
    float removeDistance = 230.0f;  // [Units: m] [Limit: > spawnDistance] a car this far goes
    float removeBehind = 150.0f;    // [Units: m] [Limit: > 0] ... or this far behind his view
    float greenSeconds = 8.0f;      // [Units: s] [Limit: > 0] per direction
    float amberSeconds = 2.0f;      // [Units: s] [Limit: >= 0] per direction

    void Start();
    void FixedUpdate();
    void Update();
    static void Describe(engine::TypeInfo<TrafficManager>& t);

    // The crossings.
    float signalCycle() const { return 2.0f * (greenSeconds + amberSeconds); }
    SignalPhase PhaseFor(int crossing, Approach approach) const;
    // A crossing whose light is gone or knocked down (or that never had one): cars take
    // turns, giving way to whoever is in it.
    bool IsGiveWay(int crossing) const;

    // The cars it drives now.
    int carsDriven() const { return static_cast<int>(drivers_.size()); }
    const std::vector<engine::Ref<TrafficDriver>>& drivers() const { return drivers_; }
    // Cars still for longer than `seconds` with no reason they can name.
    int StuckCars(float seconds) const;
    // While a mission or a race is offered or under way the traffic gives the player the
    // streets (they were laid out and timed for him alone): the cars go, and none comes until
    // it is over.
    bool streetsClosed() const { return streetsClosed_; }
    // Cars ever placed and removed (the soak's turnover).
    int spawned() const { return spawned_; }
    int removed() const { return removed_; }
    const LaneGraph* graph() const;

    // World segments as pairs of points: every lane and turn, and each car's plan.
    void DebugLines(std::vector<engine::Vector3>& lines) const;

    // The template a car of `look` is made from: carTemplates[look] as the traffic drives it
    // (its horn, marker and driver on it), whose pool ReserveCars filled; null without one.
    const engine::GameObject* TrafficTemplate(int look);
    // Places a car on `lane`, `along` metres from its start (tests and the soak).
    TrafficDriver* SpawnOn(int lane, float along, int look);
    // Set-up for scenarios: a car on the lane nearest the point "x z" (metres), heading along
    // it. A malformed point is warned about and places nothing.
    void PlaceCarNear(const std::string& point);

private:
    friend class TrafficDriver;

    struct Obstacle {
        engine::Vector3 position;
        engine::Vector3 forward;
        float halfLength = 0.4f;
        float halfWidth = 0.4f;
        TrafficWait kind = TrafficWait::Pedestrian;
        const TrafficDriver* car = nullptr;
        float speed = 0.0f;  // [Units: m/s] along its forward
    };
    struct Occupant {
        const TrafficDriver* car = nullptr;
        Approach approach = Approach::FromWest;
        Movement movement = Movement::Straight;
    };
    static constexpr int kOccupantsPerCrossing = 8;
    struct Zone {
        engine::Vector3 min, max;
    };

    // The pools of the traffic's cars, filled in the order of carTemplates, so that every run
    // makes them alike: each look's share of carCount and a few spare.
    void ReserveCars();
    void FindOthers();
    void GatherObstacles();
    void Viewer(engine::Vector3& position, engine::Vector3& forward) const;
    bool OutOfView(const engine::Vector3& point, const engine::Vector3& viewer,
                   const engine::Vector3& forward, float distance) const;
    void SpawnAndRemove(bool filling);
    // A place on a lane out of the player's view, clear of cars and people.
    bool FindSpot(const engine::Vector3& viewer, const engine::Vector3& forward, int attempts,
                  int& lane, float& along);
    void Remove(size_t index);
    void HandOver(size_t index);
    void TagCarsThePlayerCanTake();
    void ShowSignals();

    // For the drivers.
    bool MayEnter(const TrafficDriver& car, int crossing, const LaneGraph::Turn& turn) const;
    void Enter(const TrafficDriver& car, int crossing, const LaneGraph::Turn& turn);
    void Leave(const TrafficDriver& car, int crossing);
    bool LaneHasRoom(int lane) const;
    bool InNoStopZone(const engine::Vector3& point, float radius) const;
    template <class Visit>
    void ForObstaclesNear(const engine::Vector3& min, const engine::Vector3& max,
                          Visit&& visit) const;

    bool MissionUnderWay() const;
    void TakeAwayCarsThePlayerIsStuckOn(float dt);

    engine::Ref<TrafficLanes> lanes_;
    engine::Ref<MissionManager> missions_;
    bool streetsClosed_ = false;
    engine::Random random_;
    std::vector<engine::Ref<TrafficDriver>> drivers_;
    int nextLook_ = 0;
    int spawned_ = 0;
    int removed_ = 0;
    float startTime_ = 0.0f;
    float spawnTimer_ = 0.0f;
    float refreshTimer_ = 0.0f;

    // Roots the cars stop for, found a few times a second.
    struct Other {
        engine::Ref<engine::GameObject> object;
        TrafficWait kind;
        float halfLength, halfWidth;
    };
    std::vector<Other> others_;
    std::vector<Obstacle> obstacles_;
    // Obstacles in cells of kCell metres over the city: a car looks only at those near it.
    static constexpr float kCell = 16.0f;
    static constexpr int kCells = 40;  // 640 m across
    engine::Vector3 gridOrigin_{-320.0f, 0.0f, -320.0f};
    std::vector<int> cellFirst_;
    std::vector<int> obstacleNext_;

    std::vector<std::array<Occupant, kOccupantsPerCrossing>> occupants_;
    std::vector<float> laneTail_;  // [Units: m] nearest car to each lane's start
    std::vector<int> shownPhase_;  // per crossing, what its light shows (-1: nothing yet)
    std::vector<Zone> zones_;
    engine::Ref<engine::GameObject> mainCamera_;
    engine::Ref<engine::GameObject> drivingCamera_;
    engine::Ref<engine::GameObject> player_;
};

template <class Visit>
void TrafficManager::ForObstaclesNear(const engine::Vector3& min, const engine::Vector3& max,
                                      Visit&& visit) const {
    const engine::Vector3 a = (min - gridOrigin_) / kCell, b = (max - gridOrigin_) / kCell;
    auto cell = [](float v) { return std::clamp(static_cast<int>(std::floor(v)), 0, kCells - 1); };
    for (int z = cell(a.z); z <= cell(b.z); ++z) {
        for (int x = cell(a.x); x <= cell(b.x); ++x) {
            for (int i = cellFirst_[static_cast<size_t>(z * kCells + x)]; i >= 0;
                 i = obstacleNext_[static_cast<size_t>(i)])
                visit(obstacles_[static_cast<size_t>(i)]);
        }
    }
}

}  // namespace game
