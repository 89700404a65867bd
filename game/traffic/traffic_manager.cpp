/*
 * Keeps a moving population of driven cars on the lane graph around the player, putting cars down
 * and recycling them out of his view. Start finds the lanes, sizes the shared arrays and fills the
 * streets. Each fixed step first drops dead cars and hands over the one the player took, then
 * rebuilds the lane tails and the obstacle grid, then lets the drivers drive by them, and only
 * then removes and adds cars. Right of way at a crossing is held in occupants_, which a car must
 * give up before it leaves drivers_. A mission closes the streets, which Update clears even while
 * game time stands.
 */
#include "game/traffic/traffic_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/map_marker.h"
#include "engine/render/mesh_renderer.h"
#include "engine/storage/settings.h"
#include "engine/vehicles/route_follower.h"
#include "engine/vehicles/vehicle_controller.h"
#include "game/missions/mission1.h"
#include "game/missions/mission1_waypoints.h"
#include "game/missions/mission2.h"
#include "game/missions/mission_manager.h"
#include "game/missions/race1.h"
#include "game/missions/race2.h"
#include "game/missions/race3.h"
#include "game/missions/race4.h"
#include "game/player/third_person_shooter.h"
#include "game/state/game_manager.h"
#include "game/state/layers.h"
#include "game/state/vehicle_script.h"
#include "game/traffic/car_jacked_driver.h"
#include "game/traffic/traffic_lanes.h"

namespace game {

using engine::GameObject;
using engine::Ref;
using engine::Vector3;

namespace {

// Traffic's own stream: the run's seed, turned so that it is not the shared sequence itself.
constexpr uint64_t kStreamSalt = 0x5452414646494331ull;
constexpr float kRefreshSeconds = 0.5f;  // how often the people and parked cars are looked up
constexpr float kSpawnSeconds = 0.25f;
// [Units: m] A traffic car is tagged "Vehicle", as a parked one, only while the player stands on
// foot this near it; farther off it is "Traffic", so what counts the city's vehicles by their
// tag counts the parked ones alone.
constexpr float kOfferDistance = 9.0f;
constexpr const char* kTrafficTag = "Traffic";
constexpr const char* kVehicleTag = "Vehicle";
constexpr const char* kHornClip = "car_horn";
constexpr float kViewCos = 0.5f;        // 60 degrees either side of the view is in it
constexpr float kFogDistance = 170.0f;  // [Units: m] farther is out of view whatever the heading
constexpr float kRecycleStill = 45.0f;  // [Units: s] a car standing this long is taken away unseen
constexpr float kBlockingSeconds = 2.0f;  // [Units: s] the player's car stuck on a traffic car
constexpr float kCrossingHalf =
    10.0f;  // [Units: m] the player this near a crossing has it to himself

Vector3 Flat(Vector3 v) {
    v.y = 0.0f;
    return v;
}

// Works in both directions: TrafficTemplate puts a whole car on the traffic layer, and HandOver
// puts it back on the default one.
void SetLayerDeep(engine::Transform& t, int layer) {
    t.gameObject().layer = layer;
    for (engine::Transform* child : t.children()) SetLayerDeep(*child, layer);
}

// True only for two approaches that face each other; the same approach twice, or one from the
// side, gives false.
bool Opposite(Approach a, Approach b) {
    return (a == Approach::FromWest && b == Approach::FromEast) ||
           (a == Approach::FromEast && b == Approach::FromWest) ||
           (a == Approach::FromSouth && b == Approach::FromNorth) ||
           (a == Approach::FromNorth && b == Approach::FromSouth);
}

// The two suffix tests want at least one character in front: the tag "Race2Waypoint" matches, the
// bare tag "Waypoint" does not.
bool IsNoStopMarker(const GameObject& o) {
    const std::string& tag = o.tag;
    if (tag == "Mission" || tag == "EndFlag" || tag == "RaceWaypoint") return true;
    if (tag.size() > 8 && tag.compare(tag.size() - 8, 8, "Waypoint") == 0) return true;
    if (o.name.size() > 6 && o.name.compare(o.name.size() - 6, 6, "Finish") == 0) return true;
    return o.GetComponent<Mission1Waypoints>() != nullptr;
}

}  // namespace

void TrafficManager::Describe(engine::TypeInfo<TrafficManager>& t) {
    t.Name("TrafficManager");
    t.Field("carCount", &TrafficManager::carCount, {0, 400});
    t.Field("carTemplates", &TrafficManager::carTemplates);
    t.Field("driverTemplates", &TrafficManager::driverTemplates);
    t.Field("spawnDistance", &TrafficManager::spawnDistance, {1, 1e4});
    t.Field("removeDistance", &TrafficManager::removeDistance, {1, 1e4});
    t.Field("removeBehind", &TrafficManager::removeBehind, {1, 1e4});
    t.Field("greenSeconds", &TrafficManager::greenSeconds, {0.1, 3600});
    t.Field("amberSeconds", &TrafficManager::amberSeconds, {0, 3600});
    t.Operation("PlaceCarNear", &TrafficManager::PlaceCarNear);
    t.Check([](const TrafficManager& m) -> std::string {
        // The conditions below are written as "not above" rather than "below or equal" so that a
        // NaN, which fails every comparison, is refused too.
        if (m.carCount < 0 || m.carCount > kMaxCars) return "carCount must be 0..400";
        if (!(m.spawnDistance > 0.0f)) return "spawnDistance must be above 0";
        // FindSpot places cars between spawnDistance and removeDistance - 30, so this keeps that
        // band from being empty. With spawnDistance 100, removeDistance must be above 130.
        if (!(m.removeDistance > m.spawnDistance + 30.0f))
            return "removeDistance must be more than 30 m beyond spawnDistance";
        if (!(m.removeBehind > 0.0f)) return "removeBehind must be above 0";
        if (!(m.greenSeconds > 0.0f)) return "greenSeconds must be above 0";
        if (!(m.amberSeconds >= 0.0f)) return "amberSeconds must not be below 0";
        return "";
    });
}

// Null until Start has found a TrafficLanes on this object, so callers have to test it.
const LaneGraph* TrafficManager::graph() const {
    return lanes_ ? &lanes_->graph() : nullptr;
}

void TrafficManager::Start() {
    lanes_ = Ref<TrafficLanes>(GetComponent<TrafficLanes>());
    if (!lanes_ || lanes_->graph().lanes.empty()) {
        log().WarningOnce("TrafficManager.lanes",
                          "TrafficManager: no lanes on its object: no traffic");
        return;
    }
    auto& settings = runtime().Get<engine::Settings>();
    // The saved setting overrides the scene's carCount. It has not been through the check above,
    // so it is clamped here.
    if (settings.HasKey(kCarsSetting))
        carCount = std::clamp(settings.GetInt(kCarsSetting), 0, kMaxCars);
    random_.Seed(runtime().random.seed() ^ kStreamSalt);
    startTime_ = time().time;

    const LaneGraph& g = lanes_->graph();
    // Room set aside so that the refills in every step seldom allocate. These are not limits on
    // how many entries there may be.
    drivers_.reserve(kMaxCars);
    others_.reserve(1024);
    obstacles_.reserve(kMaxCars + 1024);
    obstacleNext_.reserve(kMaxCars + 1024);
    cellFirst_.assign(kCells * kCells, -1);
    occupants_.assign(g.crossings.size(), {});
    // A tail of 1e6 means an empty lane: LaneHasRoom finds plenty of room in it.
    laneTail_.assign(g.lanes.size(), 1e6f);
    // -1 equals no phase, so the first ShowSignals sets the lamps of every light.
    shownPhase_.assign(g.crossings.size(), -1);

    // The no-stop zones are gathered once. Inactive markers are taken as well, since a mission may
    // switch them on later, but a marker that moves or is made after this keeps its old zone or
    // has none.
    for (const auto& object : runtime().objects()) {
        if (object->isTemplate() || object->destroyRequested() || !IsNoStopMarker(*object))
            continue;
        for (auto* box : object->GetComponents<engine::BoxCollider>()) {
            if (!box->isTrigger) continue;
            // Starts inside out, so that the first corner sets both ends.
            Zone zone{Vector3(1e9f), Vector3(-1e9f)};
            // Bits 0, 1 and 2 of the corner number choose the side in x, y and z: corner 5 (binary
            // 101) is +x, -y, +z. The zone is the upright world box around all eight, so for a
            // turned trigger it is larger than the trigger itself.
            for (int corner = 0; corner < 8; ++corner) {
                const Vector3 local =
                    box->center + box->size * 0.5f *
                                      Vector3(corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f,
                                              corner & 4 ? 1.0f : -1.0f);
                const Vector3 world = object->transform().TransformPoint(local);
                zone.min = glm::min(zone.min, world);
                zone.max = glm::max(zone.max, world);
            }
            zones_.push_back(zone);
        }
    }
    if (GameObject* camera = runtime().FindWithTag("MainCamera"))
        mainCamera_ = Ref<GameObject>(camera);
    if (auto* missions = runtime().FindObjectOfType<MissionManager>())
        missions_ = Ref<MissionManager>(missions);
    if (auto* gm = runtime().FindObjectOfType<GameManager>()) {
        drivingCamera_ = gm->Thecamera;
        player_ = gm->player;
    }
    // Done before the test of carCount, so the lights work in a city without traffic too.
    ShowSignals();
    ReserveCars();
    if (carCount == 0) return;
    // Has to come before the first cars are placed: FindSpot keeps clear of what is in others_.
    FindOthers();
    SpawnAndRemove(true);
}

void TrafficManager::FixedUpdate() {
    // drivers_ is tested as well because PlaceCarNear can put a car down while carCount is 0, and
    // that car still has to be driven.
    if (!lanes_ || (carCount == 0 && drivers_.empty())) {
        if (lanes_) ShowSignals();
        return;
    }
    const float dt = time().deltaTime;
    refreshTimer_ -= dt;
    if (refreshTimer_ <= 0.0f) {
        refreshTimer_ = kRefreshSeconds;
        FindOthers();
    }
    // Goes from the end because both branches erase entry i, which shifts only the entries after
    // it. Once this loop is done the rest of the step can use each entry without testing it for
    // null.
    for (size_t i = drivers_.size(); i-- > 0;) {
        if (!drivers_[i] || drivers_[i]->destroyRequested()) {
            drivers_.erase(drivers_.begin() + std::ptrdiff_t(i));
        } else if (drivers_[i]->gameObject().tag == "Player") {
            HandOver(i);
        }
    }
    TagCarsThePlayerCanTake();
    const LaneGraph& g = lanes_->graph();
    // A lane's tail is how far from its start the rear of its last car is. A car 20 m along with a
    // half length of 2.2 m leaves 17.8 m free. One still turning into the lane sets the tail to 0,
    // so that nobody else counts on the space it is about to fill.
    std::fill(laneTail_.begin(), laneTail_.end(), 1e6f);
    for (const auto& d : drivers_) {
        if (g.IsTurnPiece(d->route_[0])) {
            laneTail_[size_t(g.TurnOfPiece(d->route_[0]).toLane)] = 0.0f;
        } else {
            float& tail = laneTail_[size_t(d->route_[0])];
            tail = std::min(tail, d->along_ - d->halfLength_);
        }
    }
    // Gathered once, before the first driver acts, so all drivers of this step work from the same
    // list. A car spawned further down is in it from the next step.
    GatherObstacles();
    for (const auto& d : drivers_) d->Drive(*this, dt);
    TakeAwayCarsThePlayerIsStuckOn(dt);
    spawnTimer_ -= dt;
    if (spawnTimer_ <= 0.0f) {
        spawnTimer_ = kSpawnSeconds;
        SpawnAndRemove(false);
    }
    ShowSignals();
}

// The phase follows from the clock alone, with nothing stored, so drivers and lamps that ask in
// the same step agree. With a cycle of 40 s, crossings 0, 1, 2 and 3 run 0, 30, 20 and 10 s ahead.
SignalPhase TrafficManager::PhaseFor(int crossing, Approach approach) const {
    const float cycle = signalCycle();
    // Neighbouring crossings start their cycles a quarter apart.
    const float offset = float((crossing * 3) % 4) * cycle * 0.25f;
    const float t = std::fmod(time().time - startTime_ + offset, cycle);
    const bool northSouth = approach == Approach::FromSouth || approach == Approach::FromNorth;
    // East-west runs half a cycle behind north-south, and facing approaches share a phase. The two
    // directions are never both out of red as long as green and amber together fill no more than
    // half the cycle.
    const float local = northSouth ? t : std::fmod(t + cycle * 0.5f, cycle);
    if (local < greenSeconds) return SignalPhase::Green;
    if (local < greenSeconds + amberSeconds) return SignalPhase::Amber;
    return SignalPhase::Red;
}

void TrafficManager::TakeAwayCarsThePlayerIsStuckOn(float dt) {
    // Traffic never keeps the player from going on: a car standing in the way of his car, which
    // has stayed up against it (backing and trying again) for a while, is taken away.
    const auto& shared = statics<GameManager>();
    // Null while the player is on foot, which makes every car below count as not close and clears
    // its time.
    const GameObject* car = shared.inVehicle ? shared.currentTarget.get() : nullptr;
    for (size_t i = drivers_.size(); i-- > 0;) {
        TrafficDriver& d = *drivers_[i];
        // Measured between centres on the ground: a car with a half length of 2.2 m is close
        // within 6.7 m.
        const bool close =
            car && glm::length(Flat(d.transform().position() - car->transform().position())) <
                       d.halfLength_ + 4.5f;
        if (!close) {
            d.blockingSeconds_ = 0.0f;
            continue;
        }
        // Time is added only while the traffic car stands. If it creeps on beside the player the
        // sum is kept, and only distance sets it back to zero.
        if (std::abs(d.speed_) < 0.5f) d.blockingSeconds_ += dt;
        if (d.blockingSeconds_ > kBlockingSeconds) Remove(i);
    }
}

// True while the panel offering a mission is up or one of the mission objects is active. Without a
// MissionManager in the scene the streets are never closed.
bool TrafficManager::MissionUnderWay() const {
    if (!missions_) return false;
    auto running = [](const auto& m) { return m && m->gameObject().activeInHierarchy(); };
    return (missions_->missionStartPanel && missions_->missionStartPanel->activeInHierarchy()) ||
           running(missions_->mission1) || running(missions_->mission2) ||
           running(missions_->race1) || running(missions_->race2) || running(missions_->race3) ||
           running(missions_->race4);
}

void TrafficManager::Update() {
    // Runs while game time stands (the offer dialog): the streets clear while it is up.
    if (!lanes_) return;
    streetsClosed_ = MissionUnderWay();
    if (!streetsClosed_) return;
    for (size_t i = drivers_.size(); i-- > 0;) {
        // A car already tagged "Player" is the one he has just got into. It is left for HandOver
        // in the next fixed step; removing it here would destroy the car under him.
        if (drivers_[i] && drivers_[i]->gameObject().tag != "Player") Remove(i);
    }
}

// Whatever cannot show a signal counts as give-way: a crossing outside the list, a light that is
// gone or inactive, or one that has fallen. An upright light has an up().y of 1, and the value is
// the cosine of its lean.
bool TrafficManager::IsGiveWay(int crossing) const {
    if (!lanes_ || crossing < 0 || size_t(crossing) >= lanes_->crossingLights.size()) return true;
    const Ref<GameObject>& light = lanes_->crossingLights[size_t(crossing)];
    if (!light || !light->activeInHierarchy()) return true;
    // A light that has been hit has its gravity on and may still stand; one that has fallen
    // (leaning more than about 20 degrees) shows nothing.
    return light->transform().up().y < 0.94f;
}

int TrafficManager::StuckCars(float seconds) const {
    int stuck = 0;
    // A car that gives a reason for waiting is not stuck, however long it has stood.
    for (const auto& d : drivers_) {
        if (d && d->stillSeconds() > seconds && d->waitReason() == TrafficWait::None) ++stuck;
    }
    return stuck;
}

// Looks up who else is on the streets and how large they are. This goes through every object, so
// it runs only at intervals; the list holds references, and GatherObstacles reads the positions
// afresh in each step.
void TrafficManager::FindOthers() {
    others_.clear();
    for (const auto& object : runtime().objects()) {
        GameObject& o = *object;
        if (o.isTemplate() || o.destroyRequested() || !o.activeInHierarchy()) continue;
        const bool root = o.transform().parent() == nullptr;
        if (!root) {
            // The mission's van rides inside its mission object.
            if (o.GetComponent<engine::RouteFollower>())
                others_.push_back({Ref<GameObject>(&o), TrafficWait::Car, 3.0f, 1.2f});
            continue;
        }
        if (o.tag == "Public" || o.tag == "Enemy") {
            others_.push_back({Ref<GameObject>(&o), TrafficWait::Pedestrian, 0.4f, 0.4f});
        } else if (o.tag == "Police") {
            others_.push_back({Ref<GameObject>(&o), TrafficWait::Police, 0.4f, 0.4f});
        } else if (o.GetComponent<engine::VehicleController>()) {
            // GatherObstacles adds the driven cars from drivers_. Listed here too, each would
            // appear a second time without its driver.
            if (const auto* d = o.GetComponent<TrafficDriver>(); d && d->enabled()) continue;
            // Used for a vehicle without a box collider: 4.4 m by 1.8 m.
            float halfLength = 2.2f, halfWidth = 0.9f;
            if (const auto* box = o.GetComponent<engine::BoxCollider>()) {
                halfLength = box->size.z * 0.5f;
                halfWidth = box->size.x * 0.5f;
            }
            // The vehicle test comes before the plain "Player" one, so the car the player drives
            // gets a car's size and still the player's kind.
            others_.push_back({Ref<GameObject>(&o),
                               o.tag == "Player" ? TrafficWait::Player : TrafficWait::ParkedCar,
                               halfLength, halfWidth});
        } else if (o.tag == "Player") {
            others_.push_back({Ref<GameObject>(&o), TrafficWait::Player, 0.4f, 0.4f});
        }
    }
}

// Rebuilds the list of everything a driver may have to stop for, then sorts it into a square grid
// of cells so that a search need not go through the whole list.
void TrafficManager::GatherObstacles() {
    obstacles_.clear();
    for (const auto& d : drivers_) {
        obstacles_.push_back({d->transform().position(), d->transform().forward(), d->halfLength_,
                              d->halfWidth_, TrafficWait::Car, d.get(), d->speed_});
    }
    for (const Other& other : others_) {
        if (!other.object || !other.object->activeInHierarchy()) continue;
        const engine::Transform& t = other.object->transform();
        const Vector3 p = t.position();
        if (p.y < -3.0f) continue;  // the player parked under the city while he drives
        float speed = 0.0f;
        // Only vehicles are longer than this; people, at 0.4, keep speed 0. The speed is taken
        // along the vehicle's own heading, so it is negative when backing and 0 when sliding
        // sideways.
        if (other.halfLength > 1.0f) {
            if (const auto* body = other.object->GetComponent<engine::Rigidbody>())
                speed = glm::dot(body->velocity(), t.forward());
        }
        obstacles_.push_back(
            {p, t.forward(), other.halfLength, other.halfWidth, other.kind, nullptr, speed});
    }
    std::fill(cellFirst_.begin(), cellFirst_.end(), -1);
    // Each cell is a chain of indices ended by -1: cellFirst_ holds its newest entry and
    // obstacleNext_ the one before. With obstacles 2 and 7 in one cell, cellFirst_ is 7,
    // obstacleNext_[7] is 2 and obstacleNext_[2] is -1.
    obstacleNext_.assign(obstacles_.size(), -1);
    for (size_t i = 0; i < obstacles_.size(); ++i) {
        const Vector3 cell = (obstacles_[i].position - gridOrigin_) / kCell;
        // An obstacle outside the grid goes into the nearest edge cell instead of being lost, so a
        // cell on the edge can hold things from far beyond it.
        const int cx = std::clamp(int(std::floor(cell.x)), 0, kCells - 1);
        const int cz = std::clamp(int(std::floor(cell.z)), 0, kCells - 1);
        const size_t c = size_t(cz * kCells + cx);
        obstacleNext_[i] = cellFirst_[c];
        cellFirst_[c] = int(i);
    }
}

// Gives where the player is and which way he looks. The place comes from his current target or,
// without one, from the player object; the heading comes from the camera in use.
void TrafficManager::Viewer(Vector3& position, Vector3& forward) const {
    const auto& shared = statics<GameManager>();
    const GameObject* target = shared.currentTarget ? shared.currentTarget.get() : player_.get();
    position = target ? target->transform().position() : Vector3(0.0f);
    const Ref<GameObject>& camera = shared.inVehicle ? drivingCamera_ : mainCamera_;
    forward = camera ? camera->transform().forward()
                     : (target ? target->transform().forward() : Vector3(0, 0, 1));
    forward = Flat(forward);
    const float length = glm::length(forward);
    // A camera looking straight down leaves nothing once flattened, so +z is taken instead.
    // Callers can count on a unit vector.
    forward = length > 1e-4f ? forward / length : Vector3(0, 0, 1);
}

// Takes the flat distance from the caller, which has it already. Only angle and distance count,
// not walls: at 100 m, a point 70 degrees off the view (cosine 0.34) is out of it, one 45 degrees
// off (0.71) is not. A point right at the viewer is in view.
bool TrafficManager::OutOfView(const Vector3& point, const Vector3& viewer, const Vector3& forward,
                               float distance) const {
    if (distance > kFogDistance) return true;
    const Vector3 to = Flat(point - viewer);
    const float length = glm::length(to);
    if (length < 1e-3f) return false;
    return glm::dot(to / length, forward) < kViewCos;
}

// Recycles cars that no longer matter to the player, then fills up to carCount. Going down by
// index keeps the loop sound through Remove, and a replacement added at the end is not looked at
// in the same pass.
void TrafficManager::SpawnAndRemove(bool filling) {
    Vector3 viewer, forward;
    Viewer(viewer, forward);
    for (size_t i = drivers_.size(); i-- > 0;) {
        TrafficDriver& d = *drivers_[i];
        const Vector3 p = d.transform().position();
        const float distance = glm::length(Flat(p - viewer));
        if (!OutOfView(p, viewer, forward, distance)) continue;
        const Vector3 to = Flat(p - viewer) / std::max(1e-3f, distance);
        // Below -0.2 means more than about 100 degrees off the view, so a car level with the
        // player is not yet behind him.
        const bool behind = glm::dot(to, forward) < -0.2f;
        if (!(streetsClosed_ || distance > removeDistance || (behind && distance > removeBehind) ||
              (d.stillSeconds() > kRecycleStill && distance > 40.0f)))
            continue;
        // Too many cars, or closed streets: this one goes without a replacement.
        if (carsDriven() > carCount || streetsClosed_) {
            Remove(i);
            continue;
        }
        // Taken away once another can be placed out of view ahead, so the count never dips.
        // (Moving the same car there would make nothing new, but a raycast vehicle put down far
        // from where its wheels last touched takes a kick from its springs that can throw it.)
        int lane = 0;
        float along = 0.0f;
        // No place found for another, so this car stays and is tried again in the next pass.
        if (!FindSpot(viewer, forward, 12, lane, along)) continue;
        Remove(i);
        // Moves on only when a car was made, so the looks keep the even turns that ReserveCars
        // sized the pools for.
        if (SpawnOn(lane, along, nextLook_)) ++nextLook_;
    }
    // Can be negative when there are more cars than carCount; the loop then does not run.
    const int wanted = streetsClosed_ ? 0 : carCount - carsDriven();
    for (int k = 0; k < wanted; ++k) {
        int lane = 0;
        float along = 0.0f;
        // One failed search ends the pass and the remaining cars wait for the next one, which
        // bounds the work in a single step.
        if (!FindSpot(viewer, forward, filling ? 300 : 12, lane, along)) break;
        if (!SpawnOn(lane, along, nextLook_)) break;
        ++nextLook_;
    }
}

// Draws random points on random lanes until one passes every test. Lane and along are overwritten
// by each attempt, so they mean something only when this returns true.
bool TrafficManager::FindSpot(const Vector3& viewer, const Vector3& forward, int attempts,
                              int& lane, float& along) {
    const bool filling = attempts > 100;  // the first cars of a scene
    const LaneGraph& g = lanes_->graph();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        lane = random_.Range(0, int(g.lanes.size()));
        const LaneGraph::Lane& l = g.lanes[size_t(lane)];
        // Keeps the range below from turning over: a lane of 16 m gives 5 to 6 m. Every car starts
        // at least 5 m into its lane and 10 m before its end.
        if (l.length < 16.0f) continue;
        along = random_.Range(5.0f, l.length - 10.0f);
        const Vector3 p = l.start + l.direction * along;
        const float distance = glm::length(Flat(p - viewer));
        // The first cars come from farther off: none is about to meet the player as he starts.
        const float nearest = filling ? spawnDistance * 2.0f : spawnDistance;
        // The 30 m kept from removeDistance stop a new car from being taken away again as soon as
        // the player moves off a little. As spawnDistance is above 0, the division below never
        // meets a zero distance.
        if (distance < nearest || distance > removeDistance - 30.0f) continue;
        const Vector3 to = Flat(p - viewer) / distance;
        // The same test by which SpawnAndRemove takes cars away behind the player; a car put here
        // would go again in the next pass.
        if (distance > removeBehind && glm::dot(to, forward) < -0.2f) continue;
        if (!OutOfView(p, viewer, forward, distance) || InNoStopZone(p, 4.0f)) continue;
        bool clear = true;
        // Centres must be more than 12 m from other traffic and more than 6 m from people and
        // other vehicles. An entry whose object is gone blocks nothing.
        for (const auto& d : drivers_)
            clear = clear && glm::length(Flat(d->transform().position() - p)) > 12.0f;
        for (const Other& o : others_)
            clear = clear &&
                    (!o.object || glm::length(Flat(o.object->transform().position() - p)) > 6.0f);
        if (clear) return true;
    }
    return false;
}

// Gives the ready-made traffic version of a car template, building it the first time it is asked
// for. The look number wraps around: look 7 of 3 templates is number 1. Null when there are no
// templates or that entry is empty.
const GameObject* TrafficManager::TrafficTemplate(int look) {
    if (carTemplates.empty()) return nullptr;
    const GameObject* original = carTemplates[size_t(look) % carTemplates.size()].get();
    if (!original) return nullptr;
    auto& made = statics<TrafficManager>().trafficTemplates;
    // The finished templates are kept in the class's statics, found by the template they were made
    // from. An entry whose object is gone is passed over and a new one is built.
    for (const auto& [from, assembled] : made) {
        if (from == original && assembled) return assembled.get();
    }
    // What a placed car was given once it was made, now part of its template: the traffic's
    // name, tag and layer, the controller switched on, the horn, the map marker and the driver.
    GameObject& car = runtime().CopyAsTemplate(*original, "Traffic" + original->name);
    car.tag = kTrafficTag;
    SetLayerDeep(car.transform(), kTrafficLayer);
    if (auto* controller = car.GetComponent<engine::VehicleController>())
        controller->SetEnabled(true);
    GameObject& hornObject = runtime().CreateTemplateObject("Horn");
    auto& horn = hornObject.AddComponent<engine::AudioSource>();
    horn.clip = kHornClip;
    horn.playOnAwake = false;
    horn.spatialBlend = 1.0f;
    horn.minDistance = 6.0f;
    hornObject.transform().SetParent(&car.transform(), false);
    // Set by hand because the horn joins the car after SetLayerDeep has been through it.
    hornObject.layer = kTrafficLayer;
    auto& mark = car.AddComponent<engine::MapMarker>();
    mark.color = engine::Color(0.62f, 0.64f, 0.66f, 1.0f);
    mark.size = 4.0f;
    mark.order = 2;
    auto& driver = car.AddComponent<TrafficDriver>();
    // Trucks drive and corner at speeds of their own, written into the template so that every car
    // made from it has them.
    if (const auto* script = car.GetComponent<VehicleScript>(); script && script->isTruck) {
        driver.streetSpeed = 9.0f;
        driver.cornerSpeed = 4.0f;
    }
    made.emplace_back(original, Ref<GameObject>(&car));
    return &car;
}

// Builds the templates and fills the pools ahead of time, so that a spawn during play can take a
// finished car. The templates are built even when carCount is 0.
void TrafficManager::ReserveCars() {
    if (carTemplates.empty()) return;
    // The horn's clip is loaded now rather than at a car's first honk, in a frame.
    if (carCount > 0) {
        if (auto* audio = runtime().TryGet<engine::Audio>()) audio->GetClip(kHornClip);
    }
    const int looks = int(carTemplates.size());
    for (int look = 0; look < looks; ++look) {
        const GameObject* assembled = TrafficTemplate(look);
        if (!assembled) continue;
        // Cars take the looks in turn: this look's share of carCount, and a few spare.
        const int share = carCount / looks + (look < carCount % looks ? 1 : 0);
        // Ten cars over four looks give shares of 3, 3, 2 and 2, each with the spares on top.
        runtime().ReservePool(*assembled, carCount == 0 ? 0 : share + kSparePooledCars);
    }
}

// Puts a car on a lane, facing along it, and starts its driver. The lane must be a valid index;
// whether the place is free and out of sight is for the caller to settle. Null means no car was
// added to drivers_.
TrafficDriver* TrafficManager::SpawnOn(int lane, float along, int look) {
    if (!lanes_) return nullptr;
    const GameObject* assembled = TrafficTemplate(look);
    if (!assembled) return nullptr;
    const LaneGraph::Lane& l = lanes_->graph().lanes[size_t(lane)];
    GameObject& car = runtime().TakeFromPool(*assembled, l.start + l.direction * along,
                                             engine::LookRotation(l.direction, engine::vec3::up));
    car.name.assign(assembled->name);  // not "(Clone)": into the room the name already has
    auto* controller = car.GetComponent<engine::VehicleController>();
    if (controller) controller->StartEngine();
    auto* driverFound = car.GetComponent<TrafficDriver>();
    if (!driverFound) return nullptr;
    TrafficDriver& driver = *driverFound;
    // Begin runs before the car joins drivers_, so the loops over that list only meet drivers that
    // know their lane and place.
    driver.Begin(*this, lane, along);
    drivers_.push_back(Ref<TrafficDriver>(&driver));
    ++spawned_;
    return &driver;
}

void TrafficManager::PlaceCarNear(const std::string& point) {
    float x = 0.0f, z = 0.0f;
    char rest = 0;
    // The third item catches anything after the two numbers: "10 20" reads two items and passes,
    // "10 20 x" reads three and is refused. The finite tests are needed because %f also accepts
    // "nan" and "inf".
    if (std::sscanf(point.c_str(), "%f %f %c", &x, &z, &rest) != 2 || !std::isfinite(x) ||
        !std::isfinite(z)) {
        log().Warningf("TrafficManager.PlaceCarNear: \"{}\" is not a point \"x z\"", point);
        return;
    }
    const LaneGraph* g = graph();
    if (!g) return;
    int best = -1;
    float bestDistance = 1e30f, bestAlong = 0.0f;
    for (size_t i = 0; i < g->lanes.size(); ++i) {
        const LaneGraph::Lane& l = g->lanes[i];
        // Nearest point of the lane, held to its two ends. For a lane of 50 m from the origin
        // along +x, the point "60 3" gives along 50 and a distance of about 10.4 m.
        const float along =
            std::clamp(glm::dot(Vector3(x, 0, z) - l.start, l.direction), 0.0f, l.length);
        const float d = glm::length(Vector3(x, 0, z) - (l.start + l.direction * along));
        if (d < bestDistance) bestDistance = d, best = int(i), bestAlong = along;
    }
    // The car is placed even in full view or in a no-stop zone, as FindSpot is not asked.
    if (best >= 0 && SpawnOn(best, bestAlong, nextLook_)) ++nextLook_;
}

// Takes a car off the streets altogether. The entries after index move down by one, so a loop that
// calls this has to run from the end.
void TrafficManager::Remove(size_t index) {
    TrafficDriver& d = *drivers_[index];
    // Has to come before the car is destroyed: its place in the crossing is found by the driver's
    // address, and a place left taken would hold up the crossing traffic.
    if (d.committedCrossing_ >= 0) Leave(d, d.committedCrossing_);
    runtime().Destroy(d.gameObject());
    drivers_.erase(drivers_.begin() + std::ptrdiff_t(index));
    ++removed_;
}

void TrafficManager::TagCarsThePlayerCanTake() {
    const auto& shared = statics<GameManager>();
    // In a vehicle, or without a player, this is false and every traffic car goes back to the
    // "Traffic" tag.
    const bool onFoot = player_ && !shared.inVehicle;
    const Vector3 at = onFoot ? player_->transform().position() : Vector3{0.0f};
    for (const auto& d : drivers_) {
        GameObject& car = d->gameObject();
        if (car.tag != kTrafficTag && car.tag != kVehicleTag) continue;  // the player's now
        const bool near = onFoot && glm::length(car.transform().position() - at) < kOfferDistance;
        car.tag = near ? kVehicleTag : kTrafficTag;
    }
}

// Undoes what made the car traffic but leaves the car itself standing, then puts its former driver
// on the street. FixedUpdate calls this before the lane tails and obstacles are rebuilt, so the
// car no longer counts as driven in that step.
void TrafficManager::HandOver(size_t index) {
    // The player has got in (GameManager.EnterVehicle tagged the car "Player"): the car is his
    // now, an ordinary vehicle of the game, and its driver gets out.
    TrafficDriver& d = *drivers_[index];
    GameObject& car = d.gameObject();
    if (d.committedCrossing_ >= 0) Leave(d, d.committedCrossing_);
    SetLayerDeep(car.transform(), engine::kDefaultLayer);
    // Marks bound to a tag stay on the car; the plain ones go with its life as traffic.
    for (auto* mark : car.GetComponents<engine::MapMarker>()) {
        if (mark->onlyWithTag.empty()) runtime().Destroy(*mark);
    }
    drivers_.erase(drivers_.begin() + std::ptrdiff_t(index));
    // Destroys the driver component alone, whereas Remove destroys the whole object.
    runtime().Destroy(d);

    if (driverTemplates.empty()) return;
    const GameObject* who =
        driverTemplates[size_t(random_.Range(0, int(driverTemplates.size())))].get();
    if (!who) return;
    const engine::Transform* door = car.transform().Find("DoorSpawn");
    // Without a "DoorSpawn" child he appears 2 m to the left of the car's origin.
    const Vector3 at = door ? door->position() : car.transform().TransformPoint(Vector3(-2, 0, 0));
    const Vector3 out = Flat(car.transform().right());  // the kerb is on the car's right
    GameObject& person =
        runtime().Instantiate(*who, Flat(at), engine::LookRotation(-out, engine::vec3::up));
    person.name = "CarJackedDriver";
    bool aiming = false;
    if (player_) {
        if (const auto* shooter = player_->GetComponent<ThirdPersonShooter>())
            aiming = shooter->aim;
    }
    auto& walker = person.AddComponent<CarJackedDriver>();
    // Held at gunpoint he runs, with a goal 30 m ahead of the car instead of 10. For a car at the
    // origin facing +z that is (5, 0, 30) rather than (5, 0, 10).
    walker.flee = aiming;
    // To the pavement on the car's right, and on along the street away from the car.
    walker.goal = Flat(car.transform().position() + out * 5.0f +
                       car.transform().forward() * (aiming ? 30.0f : 10.0f));
}

// Brings the lamps in line with the phases. What a car obeys comes from PhaseFor and IsGiveWay,
// not from the lamps, so this affects only what is seen.
void TrafficManager::ShowSignals() {
    if (!lanes_) return;
    const auto& lights = lanes_->crossingLights;
    for (size_t c = 0; c < lights.size(); ++c) {
        if (!lights[c]) continue;
        // The light faces the traffic coming from the south.
        const int phase = IsGiveWay(int(c)) ? 3 : int(PhaseFor(int(c), Approach::FromSouth));
        // The lamps are looked up by name, so that is done only when the phase has changed.
        if (phase == shownPhase_[c]) continue;
        shownPhase_[c] = phase;
        struct Lamp {
            const char* name;
            SignalPhase lit;
            engine::Color on, off;
        };
        static constexpr Lamp kLamps[] = {
            {"Red", SignalPhase::Red, {0.9f, 0.22f, 0.21f, 1}, {0.29f, 0.08f, 0.07f, 1}},
            {"Amber", SignalPhase::Amber, {1.0f, 0.7f, 0.0f, 1}, {0.42f, 0.32f, 0.09f, 1}},
            {"Green", SignalPhase::Green, {0.26f, 0.8f, 0.35f, 1}, {0.12f, 0.3f, 0.17f, 1}},
        };
        for (const Lamp& lamp : kLamps) {
            engine::Transform* t = lights[c]->transform().Find(lamp.name);
            auto* mesh = t ? t->gameObject().GetComponent<engine::MeshRenderer>() : nullptr;
            if (!mesh) continue;
            const bool lit = phase == int(lamp.lit);
            mesh->color = lit ? lamp.on : lamp.off;
            mesh->emissive = lit;
        }
    }
}

// Only answers whether the car may go; it reserves nothing. A car that goes has to be entered with
// Enter, or the others will not see it in the crossing.
bool TrafficManager::MayEnter(const TrafficDriver& car, int crossing,
                              const LaneGraph::Turn& turn) const {
    const LaneGraph& g = lanes_->graph();
    const Vector3 centre = g.crossings[size_t(crossing)];
    // The player has the crossing to himself while he is in it or driving at it.
    const auto& shared = statics<GameManager>();
    if (const GameObject* target = shared.currentTarget.get()) {
        const Vector3 p = target->transform().position();
        if (std::abs(p.x - centre.x) < kCrossingHalf && std::abs(p.z - centre.z) < kCrossingHalf)
            return false;
        if (shared.inVehicle) {
            if (const auto* body = target->GetComponent<engine::Rigidbody>()) {
                const Vector3 v = Flat(body->velocity());
                const Vector3 to = Flat(centre - p);
                const float distance = glm::length(to);
                const float speed = glm::length(v);
                // Driving at the crossing means faster than 3 m/s, heading within 60 degrees of
                // its centre, and within 40 m or 4.5 seconds of it, whichever is farther. At 5 m/s
                // the reach is 40 m, at 20 m/s it is 90 m.
                if (distance < std::max(40.0f, 4.5f * speed) && speed > 3.0f &&
                    glm::dot(v, to) > 0.5f * speed * distance)
                    return false;
            }
        }
    }
    const Approach approach = LaneGraph::ApproachOf(g.lanes[size_t(turn.fromLane)].direction);
    // Cars from the same side follow one another, and facing cars pass if neither turns left,
    // since a left turn cuts across the oncoming lane. Any other car in the crossing keeps this
    // one out.
    for (const Occupant& o : occupants_[size_t(crossing)]) {
        if (!o.car || o.car == &car) continue;
        if (o.approach == approach) continue;
        if (Opposite(o.approach, approach) && o.movement != Movement::Left &&
            turn.movement != Movement::Left)
            continue;
        return false;
    }
    return true;
}

// Writes the car into the first place that is free or already its own. With every place taken by
// others nothing is recorded, and MayEnter is not asked here, so the caller does that first.
void TrafficManager::Enter(const TrafficDriver& car, int crossing, const LaneGraph::Turn& turn) {
    const Approach approach =
        LaneGraph::ApproachOf(lanes_->graph().lanes[size_t(turn.fromLane)].direction);
    for (Occupant& o : occupants_[size_t(crossing)]) {
        if (!o.car || o.car == &car) {
            o = {&car, approach, turn.movement};
            return;
        }
    }
}

void TrafficManager::Leave(const TrafficDriver& car, int crossing) {
    for (Occupant& o : occupants_[size_t(crossing)]) {
        // Looks at every place rather than stopping at the first, so nothing of the car remains. A
        // car that is not in the crossing changes nothing.
        if (o.car == &car) o = {};
    }
}

// Goes by the tails of the latest fixed step. With a half length of 2.2 m, a last car 12 m along
// leaves 9.8 m and there is room; at 11 m it leaves 8.8 m and there is none.
bool TrafficManager::LaneHasRoom(int lane) const {
    return laneTail_[size_t(lane)] > 9.0f;
}

// Height is ignored. The zone is widened by radius on each side: one from x 10 to 20 with radius 4
// covers 6 to 24, the edges themselves not included.
bool TrafficManager::InNoStopZone(const Vector3& point, float radius) const {
    for (const Zone& z : zones_) {
        if (point.x > z.min.x - radius && point.x < z.max.x + radius &&
            point.z > z.min.z - radius && point.z < z.max.z + radius)
            return true;
    }
    return false;
}

// Adds pairs of points, each pair one line, after whatever the list already holds. Lanes and turns
// are drawn 0.3 m up and the drivers' plans 0.9 m up, so a plan is not hidden in the lane it
// follows.
void TrafficManager::DebugLines(std::vector<Vector3>& lines) const {
    const LaneGraph* g = graph();
    if (!g) return;
    const Vector3 lift(0.0f, 0.3f, 0.0f);
    for (const LaneGraph::Piece& piece : g->pieces) {
        for (int i = 0; i + 1 < piece.pointCount; ++i) {
            lines.push_back(g->points[size_t(piece.firstPoint + i)] + lift);
            lines.push_back(g->points[size_t(piece.firstPoint + i + 1)] + lift);
        }
    }
    for (const auto& d : drivers_) {
        if (!d) continue;
        for (int i = 0; i + 1 < d->planCount(); ++i) {
            lines.push_back(d->planPoint(i) + lift * 3.0f);
            lines.push_back(d->planPoint(i + 1) + lift * 3.0f);
        }
    }
}

}  // namespace game
