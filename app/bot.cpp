/*
 * Plays the game by live input: it reads the runtime's objects and answers with stick axes, a look
 * finger and button taps. A start method releases the last task's input and resets the state the
 * new one needs; Tick then advances the task by one frame and reports Running, Done or Failed.
 * Walking, driving and following share Plan, which lays a route. A walker heads for its next
 * corner, while a car aims at a point ahead on the route and takes its speed from the corners to
 * come. Timers compare against clock_, which Tick advances, so Tick has to run with the length of
 * each frame.
 */
#include "app/bot.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/animation/animator.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"
#include "engine/vehicles/route_follower.h"
#include "engine/vehicles/vehicle_controller.h"
#include "game/characters/public_character.h"
#include "game/player/third_person_shooter.h"
#include "game/player/user_input.h"
#include "game/state/ray_layers.h"

namespace app {
namespace {

using engine::Vector2;
using engine::Vector3;

// Walking.
constexpr float kCornerReach = 0.7f;       // [Units: m] a path corner counts as passed this near
constexpr float kSlowDownDistance = 1.5f;  // [Units: m] the stick eases off this near the last goal
// A floor for the easing: 0.3 m from the goal the ratio would be 0.2, and the stick is held at
// 0.35 so the walker still arrives.
constexpr float kSlowestStick = 0.35f;
constexpr double kProgressWindow = 1.5;    // [Units: s] moving less than ...
constexpr float kProgressDistance = 0.4f;  // [Units: m] ... this in the window is being stuck
// Shorter than the progress window, so the walker is back on its route before the next stuck
// check.
constexpr double kSidestepSeconds = 0.6;
constexpr float kWalkCornerClearance = 1.0f;  // [Units: m] a walker keeps this far out of a corner
constexpr float kReplanDrift = 1.0f;  // [Units: m] a goal object that moved this far is a new goal

// Driving.
constexpr float kCornerClearance = 4.5f;  // [Units: m] a car's route keeps this far out of a corner
constexpr float kBraking = 4.0f;          // [Units: m/s^2] the deceleration planned for
constexpr float kSharpTurnSpeed = 5.5f;   // [Units: m/s] through a right-angle corner
constexpr float kFullLockAngle = 22.0f;   // [Units: deg] the heading error that takes full lock
constexpr double kStuckSeconds = 1.2;     // pressing on without moving this long is being stuck
constexpr double kReverseSeconds = 1.6;
constexpr float kFollowReplanDrift = 5.0f;  // [Units: m]
constexpr double kFollowReplanSeconds = 0.5;

// Looking: the finger is held at a fixed place on the right half and pulled sideways; the
// view turns faster the farther it is pulled.
constexpr float kLookPixelsPerDegreePerSecond = 2.0f;
// At 2 px per degree per second, this caps the turn asked for at 150 degrees per second.
constexpr float kLookMaxOffset = 300.0f;  // [Units: px]
constexpr float kAimTurnRate = 3.0f;
constexpr float kWalkTurnRate = 3.0f;  // [Units: 1/s] the view turns at this times the error
constexpr float kAimTolerance = 0.6f;  // [Units: deg] of the muzzle's heading
constexpr double kShotWait = 0.25;     // [Units: s] after a tap on FIRE before looking again

// Finger ids: the look finger holds 900 and taps cycle through 901 to 990, so a tap cannot take
// over the finger that turns the view.
constexpr int kLookFinger = 900;
constexpr int kFirstTapFinger = 901;
constexpr int kTapFingers = 90;

Vector3 Flat(const Vector3& v) {
    return {v.x, 0.0f, v.z};
}
// Height is ignored, so a goal straight above or below counts as reached.
float FlatDistance(const Vector3& a, const Vector3& b) {
    return engine::Magnitude(Flat(b - a));
}
// Heading in degrees, clockwise from +z seen from above (+x is 90).
float Heading(const Vector3& direction) {
    return glm::degrees(std::atan2(direction.x, direction.z));
}
// The signed shortest turn, positive clockwise. From 350 to 10: 10 - 350 + 540 = 200, less 180
// gives 20. The 540 keeps the sum positive for headings within -180 to 180, which matters because
// fmod keeps the sign of its argument.
float AngleBetween(float from, float to) {
    float d = std::fmod(to - from + 540.0f, 360.0f) - 180.0f;
    return d;
}
std::string Format(const Vector3& p) {
    return fmt::format("({:.1f}, {:.1f}, {:.1f})", p.x, p.y, p.z);
}

// Searches depth first and counts the root itself, so when names repeat, the first match in child
// order wins.
engine::GameObject* FindDescendant(engine::GameObject& root, const std::string& name) {
    if (root.name == name) return &root;
    for (engine::Transform* child : root.transform().children()) {
        if (engine::GameObject* found = FindDescendant(child->gameObject(), name)) return found;
    }
    return nullptr;
}

// Climbs from the object to its ancestors. The root counts as within itself, so a ray that hits
// either a target or one of its child parts passes.
bool Within(const engine::GameObject& object, const engine::GameObject& root) {
    for (const engine::Transform* t = &object.transform(); t; t = t->parent()) {
        if (&t->gameObject() == &root) return true;
    }
    return false;
}

// The distance from `p` to the segment a-b, flat, and where along it (0..1) the nearest point lies.
float SegmentDistance(const Vector3& p, const Vector3& a, const Vector3& b, float& along) {
    const Vector3 ab = Flat(b - a);
    const float length2 = glm::dot(ab, ab);
    // A segment shorter than about 1 mm is treated as its start point, which avoids dividing by
    // zero. For p (3, 0, 4) and a segment from the origin to (10, 0, 0), along is 0.3 and the
    // distance 4 m.
    along = length2 > 1e-6f ? engine::Clamp01(glm::dot(Flat(p - a), ab) / length2) : 0.0f;
    return engine::Magnitude(Flat(p - (a + (b - a) * along)));
}

}  // namespace

std::string BotGoal::Describe() const {
    return object.empty() ? Format(point) : "'" + object + "'";
}

Bot::Bot(engine::Runtime& runtime, engine::ScriptedInput& input)
    : runtime_(runtime), input_(input) {}

// ---- tasks --------------------------------------------------------------------------------

void Bot::WalkTo(std::vector<BotGoal> goals, float within) {
    // The goals must not be empty: TickWalk reads the first one without a check.
    Release();
    task_ = Task::Walk;
    goals_ = std::move(goals);
    goalIndex_ = 0;
    within_ = within;
    planned_ = false;
    failure_.clear();
    stuckCount_ = 0;
    // Starts a new progress window here and now. Otherwise the first tick would compare against
    // the place and time of an earlier walk and could report being stuck.
    progressClock_ = clock_;
    progressFrom_ = Vector3(0.0f);
    if (engine::GameObject* body = OnFootBody()) progressFrom_ = body->transform().position();
}

// The goals must not be empty, as TickDrive reads the first unchecked. The goals before the last
// are passed at speed; options.stop decides whether the car has to come to rest at the last one.
void Bot::DriveTo(std::vector<BotGoal> goals, const BotDriveOptions& options) {
    Release();
    task_ = Task::Drive;
    vehicle_ = options.vehicle;
    goals_ = std::move(goals);
    goalIndex_ = 0;
    drive_ = options;
    within_ = options.within;
    planned_ = false;
    failure_.clear();
    stuckCount_ = 0;
    stopping_ = false;
    // A negative time means not running. DriveControls reads slowSince_ below zero as no stuck
    // timing, and reverseUntil_ lies before any clock value, so no backing out is left over.
    slowSince_ = -1.0;
    reverseUntil_ = -1.0;
    offRouteFor_ = 0.0f;
    longestOffRoute_ = 0.0f;
}

void Bot::Follow(BotGoal target, const BotFollowOptions& options) {
    Release();
    task_ = Task::Follow;
    vehicle_ = options.vehicle;
    goals_ = {std::move(target)};
    goalIndex_ = 0;
    follow_ = options;
    planned_ = false;
    failure_.clear();
    stuckCount_ = 0;
    slowSince_ = -1.0;
    reverseUntil_ = -1.0;
    // No speed can be worked out on the first tick, which has no earlier position of the target to
    // compare with.
    targetSeen_ = false;
    targetSpeed_ = 0.0f;
    followClock_ = 0.0;
    inBandOnce_ = false;
    outFor_ = 0.0f;
    inBandSeconds_ = 0.0f;
    longestOutSeconds_ = 0.0f;
}

void Bot::AimAt(BotGoal target, std::string part, bool shoot, std::string fireButton) {
    Release();
    task_ = Task::Aim;
    aimTarget_ = std::move(target);
    aimPart_ = std::move(part);
    shoot_ = shoot;
    fireButton_ = std::move(fireButton);
    // The phases run Aiming, Settling, Lifting. Without shooting the task ends there; with it,
    // Firing and Waiting follow and may lead back to Aiming until the target counts as dead.
    aimPhase_ = AimPhase::Aiming;
    alignedFor_ = 0.0f;
    shots_ = 0;
    failure_.clear();
    lastRayHit_.clear();
}

void Bot::TapButton(std::string button) {
    Release();
    task_ = Task::Tap;
    button_ = std::move(button);
    failure_.clear();
}

// Gives all input back. A finished walk or a failure leaves the axes live at 0 and may leave the
// look finger down, so this is needed before something else takes control.
void Bot::Release() {
    // Cleared, not held at 0: a live value would override the scenario's own axis steps.
    input_.ClearLiveAxes();
    LiftLookFinger();
    task_ = Task::None;
}

// Centres the stick but leaves task_ as it is. The reason stays in failure_, which Situation then
// returns in place of a position.
Bot::Status Bot::Fail(std::string why) {
    failure_ = std::move(why);
    SetStick(0.0f, 0.0f);
    return Status::Failed;
}

Bot::Status Bot::Tick(float frameSeconds) {
    // Advances while paused and between tasks too, so times stored by different tasks stay
    // comparable.
    clock_ += frameSeconds;
    // Nothing moves while the game is paused (an offer or a menu is open): walking on would
    // only wait for the timeout.
    if (task_ != Task::None && task_ != Task::Tap && runtime_.time.timeScale <= 0.0f) {
        // Taken before Fail, because Situation returns failure_ once it is set. Taps are let
        // through the pause, since pressing a button in the open panel may be what ends it.
        const std::string where = Situation();
        return Fail("the game is paused (a panel is open), " + where);
    }
    switch (task_) {
        case Task::None:
            return Status::Done;
        case Task::Walk:
            return TickWalk(frameSeconds);
        case Task::Drive:
            return TickDrive(frameSeconds);
        case Task::Follow:
            return TickFollow(frameSeconds);
        case Task::Aim:
            return TickAim(frameSeconds);
        case Task::Tap:
            return TickTap();
    }
    return Status::Done;
}

// ---- what the bot sees --------------------------------------------------------------------

engine::GameObject* Bot::PlayerBody() const {
    return runtime_.FindWithTag("Player");
}

// The object tagged Player counts as on foot only while it carries UserInput. Null therefore means
// either no player or one who is not on foot, and callers ask PlayerBody to tell the two apart.
engine::GameObject* Bot::OnFootBody() const {
    engine::GameObject* body = PlayerBody();
    return body && body->GetComponent<game::UserInput>() ? body : nullptr;
}

// A vehicle name matters only to Drive and Follow. The other tasks use the tagged player even if
// an earlier drive left a name behind.
engine::GameObject* Bot::PlayedBody() const {
    const bool driving = task_ == Task::Drive || task_ == Task::Follow;
    return driving && !vehicle_.empty() ? runtime_.Find(vehicle_) : PlayerBody();
}

// Tries the named vehicle or the tagged player first and accepts it only with an enabled
// controller. Failing that, it takes the first match from a search of the scene, so a wrong name
// does not by itself end in null.
engine::GameObject* Bot::DrivenVehicle() const {
    engine::GameObject* body = PlayedBody();
    auto* controller = body ? body->GetComponent<engine::VehicleController>() : nullptr;
    if (controller && controller->enabled()) return body;
    // A scene that starts at the wheel may leave the car untagged: then it is the one vehicle
    // whose engine runs and which no route drives.
    for (const auto& object : runtime_.objects()) {
        // Templates, inactive objects and those about to be destroyed may still be in the list,
        // and none of them can be the car being driven.
        if (!object->activeInHierarchy() || object->destroyRequested() || object->isTemplate())
            continue;
        auto* vehicle = object->GetComponent<engine::VehicleController>();
        if (vehicle && vehicle->enabled() && vehicle->engineRunning() &&
            !object->GetComponent<engine::RouteFollower>())
            return object.get();
    }
    return nullptr;
}

// Looks the object up anew on each call, so a goal that moves is tracked and one that disappears
// is noticed. An empty object name marks a goal given as a point. On failure position is left
// alone and why is set.
bool Bot::Resolve(const BotGoal& goal, Vector3& position, std::string& why) const {
    if (goal.object.empty()) {
        position = goal.point;
        return true;
    }
    engine::GameObject* object = runtime_.Find(goal.object);
    if (!object) {
        why = fmt::format("no active object named '{}'", goal.object);
        return false;
    }
    position = object->transform().position();
    return true;
}

std::string Bot::Situation() const {
    // A recorded failure says more than the position, so it comes first.
    if (!failure_.empty()) return failure_;
    engine::GameObject* body = PlayedBody();
    if (!body) return "there is no player";
    const Vector3 at = body->transform().position();
    std::string text = "at " + Format(at);
    if ((task_ == Task::Walk || task_ == Task::Drive) && goalIndex_ < goals_.size()) {
        Vector3 goal{0.0f};
        std::string why;
        if (Resolve(goals_[goalIndex_], goal, why)) {
            text += fmt::format(", {:.1f} m from goal {} of {} ({})", FlatDistance(at, goal),
                                goalIndex_ + 1, goals_.size(), goals_[goalIndex_].Describe());
        }
        if (stuckCount_ > 0) text += fmt::format(", stuck {} times", stuckCount_);
    } else if (task_ == Task::Follow) {
        text += fmt::format(", {:.1f} m from {}", lastDistance_,
                            goals_.empty() ? "" : goals_[0].Describe());
    } else if (task_ == Task::Aim) {
        text += fmt::format(", the muzzle {:.1f} deg off, its ray on {}, {} shots", lastAimError_,
                            lastRayHit_.empty() ? "nothing" : "'" + lastRayHit_ + "'", shots_);
    }
    return text;
}

// ---- routes -------------------------------------------------------------------------------

void Bot::Plan(const Vector3& from, const Vector3& to, bool forCar, const Vector3* then) {
    const float clearance = forCar ? kCornerClearance : kWalkCornerClearance;
    // Callers compare plannedGoal_ with the goal's present place to decide when to plan again.
    // segment_ is an index into route_, so it has to restart with each new route.
    ++plans_;
    planned_ = true;
    plannedGoal_ = to;
    sincePlan_ = 0.0;
    segment_ = 0;
    route_.clear();
    auto* navigation = runtime_.TryGet<engine::Navigation>();
    if (!navigation ||
        navigation->CalculatePath(from, to, route_) == engine::NavPathStatus::Invalid ||
        route_.size() < 2) {
        // This also keeps the rule that a route has at least two points, which RoutePoint and
        // CornerSpeed rely on when they read segment_ + 1.
        route_ = {from, to};  // no mesh here: straight on
    }
    // The ends are set to the exact places asked for, whatever points the path search gave.
    route_.front() = from;
    route_.back() = to;
    // The way on past a waypoint: its corner is slowed for and cut like any other.
    if (then) route_.push_back(*then);
    // Corners hug whatever the path goes round; take them wide, out of the turn (a car
    // wider than a walker).
    std::vector<Vector3> wide = route_;
    // Reads route_ and writes wide, so moving one corner does not alter the directions used for
    // the next. The first and last points stay put; when a further point was added, the goal
    // itself is a middle point and is moved too.
    for (size_t i = 1; i + 1 < route_.size(); ++i) {
        const Vector3 in = Flat(route_[i] - route_[i - 1]);
        const Vector3 out = Flat(route_[i + 1] - route_[i]);
        const float inLength = engine::Magnitude(in), outLength = engine::Magnitude(out);
        if (inLength < 1e-3f || outLength < 1e-3f) continue;
        // The difference of the two unit directions points to the outside of the turn. Going +z
        // and then +x gives (-1, 0, 1): a car with 4.5 m of clearance takes that corner about 3.2
        // m farther left and 3.2 m farther on.
        const Vector3 away = in / inLength - out / outLength;
        const float awayLength = engine::Magnitude(away);
        // On a straight line the directions cancel, and there is no outside to move to.
        if (awayLength < 1e-3f) continue;
        // At most half of either leg, so neighbouring corners cannot be pushed past each other.
        // For a car with legs of 6 m and 20 m the push is 3 m, not 4.5 m.
        const float push = std::min({clearance, inLength * 0.5f, outLength * 0.5f});
        wide[i] = route_[i] + away / awayLength * push;
    }
    route_ = std::move(wide);
}

// Finds the nearest point on the route and returns the point the given distance farther along it,
// stopping at the route's end. segment_ only moves forward until the next Plan, so a car beside an
// earlier stretch is not sent back to it.
Vector3 Bot::RoutePoint(const Vector3& position, float ahead, float& offRoute) {
    // Move on while the next segment is nearer than the current one.
    float along = 0.0f;
    float distance = SegmentDistance(position, route_[segment_], route_[segment_ + 1], along);
    while (segment_ + 2 < route_.size()) {
        float nextAlong = 0.0f;
        const float next =
            SegmentDistance(position, route_[segment_ + 1], route_[segment_ + 2], nextAlong);
        // Segments share their corner, so past the end of one the next cannot truly be farther
        // away. The test on along keeps rounding from holding the car on a finished segment.
        if (next > distance && along < 0.999f) break;
        ++segment_;
        distance = next;
        along = nextAlong;
    }
    offRoute = distance;
    Vector3 point = route_[segment_] + (route_[segment_ + 1] - route_[segment_]) * along;
    size_t next = segment_ + 1;
    // Spends the distance segment by segment: with 10 m to look ahead and 4 m left on this one, 6
    // m carry over into the next.
    while (ahead > 0.0f) {
        const float left = FlatDistance(point, route_[next]);
        if (left >= ahead || next + 1 >= route_.size()) {
            const Vector3 step = route_[next] - point;
            // A step of almost no length is skipped to avoid dividing by zero, and the cap of 1
            // stops at the route's end when it is nearer than the look-ahead.
            if (left > 1e-4f) point += step * std::min(1.0f, ahead / left);
            break;
        }
        ahead -= left;
        point = route_[next];
        ++next;
    }
    return point;
}

// The highest speed now from which each coming corner, and the end if asked, can still be met at
// the given braking. Corners are checked separately and the strictest wins, so a sharp one behind
// a mild one still counts.
float Bot::CornerSpeed(const Vector3& position, float cruise, bool stopAtEnd, float sharpTurn,
                       float braking) const {
    float allowed = cruise;
    float distance = FlatDistance(position, route_[segment_ + 1]);
    // Corners past 80 m are left out. At 4 m/s^2 a car can shed about 25 m/s over that distance,
    // so they would limit only faster driving.
    for (size_t i = segment_ + 1; i + 1 < route_.size() && distance < 80.0f; ++i) {
        const Vector3 in = Flat(route_[i] - route_[i - 1]);
        const Vector3 out = Flat(route_[i + 1] - route_[i]);
        if (engine::Magnitude(in) > 1e-3f && engine::Magnitude(out) > 1e-3f) {
            const float turn = std::abs(AngleBetween(Heading(in), Heading(out)));
            // Turns up to 15 degrees cost no speed and those from 90 degrees take the full
            // sharp-turn speed. In between it is blended: 52.5 degrees with a cruise of 14 and a
            // sharp turn of 5.5 gives 9.75 m/s. Beyond 135 degrees it is a flat 3 m/s.
            const float f = engine::Clamp01((turn - 15.0f) / 75.0f);
            const float corner = turn > 135.0f ? 3.0f : cruise + (sharpTurn - cruise) * f;
            // From v^2 = c^2 + 2bd: a 5.5 m/s corner 10 m away at 4 m/s^2 allows sqrt(30.25 + 80),
            // about 10.5 m/s now.
            allowed = std::min(allowed, std::sqrt(corner * corner + 2.0f * braking * distance));
        }
        distance += FlatDistance(route_[i], route_[i + 1]);
    }
    if (stopAtEnd) {
        float toEnd = FlatDistance(position, route_[segment_ + 1]);
        for (size_t i = segment_ + 1; i + 1 < route_.size(); ++i)
            toEnd += FlatDistance(route_[i], route_[i + 1]);
        // Plans to be down to 1 m/s with a metre to go, then creeps so that it does not stop
        // short. With 9 m left at 4 m/s^2 this gives 1 + sqrt(64) = 9 m/s.
        allowed =
            std::min(allowed, 1.0f + std::sqrt(2.0f * braking * std::max(0.0f, toEnd - 1.0f)));
    }
    return allowed;
}

// ---- walking ------------------------------------------------------------------------------

void Bot::SetStick(float horizontal, float vertical) {
    // On foot the axes are a stick relative to the camera. In a car the same two are the wheel and
    // the pedal, where a negative value brakes or reverses.
    input_.SetLiveAxis("Horizontal", horizontal);
    input_.SetLiveAxis("Vertical", vertical);
}

// Each tick drops the goals already reached, checks for progress, plans again if needed, and turns
// the way to the next corner into a stick relative to the camera. The frame length is unused
// because the timing here runs on clock_.
Bot::Status Bot::TickWalk(float /*dt*/) {
    engine::GameObject* body = OnFootBody();
    if (!body)
        return Fail(PlayerBody() ? "the player is not on foot (get out first)"
                                 : "there is no player");
    auto* userInput = body->GetComponent<game::UserInput>();
    const engine::GameObject* camera = userInput->cam.get();
    if (!camera) return Fail("the player has no camera to walk by");
    const Vector3 at = body->transform().position();

    Vector3 goal{0.0f};
    std::string why;
    // Several goals may lie within reach at once, so this repeats until one is still ahead or the
    // last is done.
    while (true) {
        if (!Resolve(goals_[goalIndex_], goal, why)) return Fail(why);
        if (FlatDistance(at, goal) > within_) break;
        if (goalIndex_ + 1 == goals_.size()) {
            SetStick(0.0f, 0.0f);
            task_ = Task::None;
            return Status::Done;
        }
        ++goalIndex_;
        planned_ = false;
    }

    bool stuck = false;
    // Progress is judged once per window, not per frame, where even a healthy step is small.
    // Moving 0.3 m in 1.5 s counts as stuck; 0.5 m does not.
    if (clock_ - progressClock_ >= kProgressWindow) {
        stuck = FlatDistance(at, progressFrom_) < kProgressDistance;
        progressFrom_ = at;
        progressClock_ = clock_;
    }
    if (stuck) {
        ++stuckCount_;
        sidestepUntil_ = clock_ + kSidestepSeconds;
    }
    if (!planned_ || stuck || FlatDistance(goal, plannedGoal_) > kReplanDrift)
        Plan(at, goal, false);

    // The next corner not yet reached.
    while (segment_ + 2 < route_.size() && FlatDistance(at, route_[segment_ + 1]) < kCornerReach)
        ++segment_;
    // On the last leg it heads for the goal's present place, not the route's end, so an object
    // that drifts less than the replanning distance is still met.
    const Vector3 corner = segment_ + 2 < route_.size() ? route_[segment_ + 1] : goal;
    Vector3 direction = Flat(corner - at);
    const float length = engine::Magnitude(direction);
    direction = length > 1e-4f ? direction / length : Vector3(0.0f);
    if (clock_ < sidestepUntil_) {
        // Round whatever holds the player up, alternating sides.
        const Vector3 side =
            glm::cross(engine::vec3::up, direction) * (stuckCount_ % 2 ? 1.0f : -1.0f);
        // The small share of the way ahead keeps the sidestep from being purely sideways: it goes
        // about 73 degrees off the route, to the right on the first time stuck and to the left on
        // the second.
        direction = engine::Normalized(direction * 0.3f + side);
    }
    const float toGoal = FlatDistance(at, goal);
    // Only the last goal is eased into: 0.9 m away gives a stick of 0.6. Goals on the way are
    // passed at full stick.
    const float amount = goalIndex_ + 1 == goals_.size()
                             ? std::clamp(toGoal / kSlowDownDistance, kSlowestStick, 1.0f)
                             : 1.0f;

    // Turn the view towards the way ahead, as a player does, and push the stick that way
    // relative to the camera: up walks where the camera looks.
    const float viewError =
        AngleBetween(Heading(Flat(camera->transform().forward())), Heading(direction));
    // Within 3 m of the goal, or during a sidestep, the direction can swing quickly, so the view
    // is held still. The stick is relative to the camera and still walks the right way.
    Look(toGoal > kSlowDownDistance * 2.0f && clock_ >= sidestepUntil_ ? viewError * kWalkTurnRate
                                                                       : 0.0f);
    const Vector3 forward = engine::Normalized(Flat(camera->transform().forward()));
    const Vector3 right = engine::Normalized(Flat(camera->transform().right()));
    // With the camera looking along +z and the way ahead along +x, this pushes the stick fully
    // right and not up.
    SetStick(glm::dot(direction, right) * amount, glm::dot(direction, forward) * amount);
    return Status::Running;
}

// ---- driving ------------------------------------------------------------------------------

void Bot::DriveControls(engine::GameObject& car, const Vector3& aim, float targetSpeed,
                        float sharpTurn, float dt) {
    auto* body = car.GetComponent<engine::Rigidbody>();
    const engine::Transform& t = car.transform();
    const float speed = body ? glm::dot(body->velocity(), t.forward()) : 0.0f;
    // In the car's own frame, x is to its right and z ahead, so the heading error is positive when
    // the aim lies to the right. An error of 11 degrees gives half lock.
    const Vector3 local = t.InverseTransformDirection(Flat(aim - t.position()));
    const float heading = glm::degrees(std::atan2(local.x, local.z));
    float steer = std::clamp(heading / kFullLockAngle, -1.0f, 1.0f);
    // With the aim this far to the side the car must turn tightly, whatever the route ahead would
    // allow.
    if (std::abs(heading) > 45.0f) targetSpeed = std::min(targetSpeed, sharpTurn);

    // While backing out, the steering and speed worked out for going forward do not apply.
    if (clock_ < reverseUntil_) {
        SetStick(reverseSteer_, -0.8f);
        return;
    }
    float pedal = 0.0f;
    const float error = targetSpeed - speed;
    if (targetSpeed < 0.3f && std::abs(speed) < 0.5f) {
        pedal = 0.0f;  // stopped: a pedal held down now would reverse
    } else if (error >= 0.0f) {
        // Reaches full throttle about 2.3 m/s below the target; 1 m/s below gives 0.55. The base
        // of 0.2 keeps some drive on at the target speed.
        pedal = std::clamp(0.2f + 0.35f * error, 0.0f, 1.0f);
    } else {
        // Being 2 m/s too fast gives a brake of 0.6. Below 0.5 m/s forward the pedal is let go, as
        // holding it would start the car reversing.
        pedal = std::clamp(0.3f * error, -1.0f, 0.0f);
        if (speed < 0.5f) pedal = 0.0f;
    }

    // Pressing on without getting anywhere: a wall, a car, a kerb. Back out, wheel turned
    // the other way, and plan again.
    const bool pressing = pedal > 0.3f && std::abs(speed) < 0.7f;
    if (!pressing) {
        slowSince_ = -1.0;
    } else if (slowSince_ < 0.0) {
        // The clock starts at the first slow frame and is cleared by any frame that is not
        // pressing, so an ordinary start from rest does not count as stuck.
        slowSince_ = clock_;
    } else if (clock_ - slowSince_ > kStuckSeconds) {
        ++stuckCount_;
        slowSince_ = -1.0;
        reverseUntil_ = clock_ + kReverseSeconds;
        // In reverse the opposite lock swings the nose towards the side the car wanted to turn to.
        reverseSteer_ = steer >= 0.0f ? -1.0f : 1.0f;
        // Drops the route, so the calling tick lays a new one from the car's place on the next
        // frame.
        planned_ = false;
        SetStick(reverseSteer_, -0.8f);
        return;
    }
    (void)dt;
    SetStick(steer, pedal);
}

Bot::Status Bot::TickDrive(float dt) {
    engine::GameObject* car = DrivenVehicle();
    if (!car)
        return Fail(PlayerBody() ? "the player is not driving (get in first)"
                                 : "there is no player");
    const Vector3 at = car->transform().position();
    auto* body = car->GetComponent<engine::Rigidbody>();
    const float speed = body ? engine::Magnitude(Flat(body->velocity())) : 0.0f;
    Vector3 goal{0.0f};
    std::string why;
    while (true) {
        if (!Resolve(goals_[goalIndex_], goal, why)) return Fail(why);
        // stopping_ stays set once the last goal is reached, so a car that rolls out of range
        // while braking comes to rest instead of turning back.
        const bool reached = stopping_ || FlatDistance(at, goal) <= within_;
        if (!reached) break;
        if (goalIndex_ + 1 == goals_.size()) {
            // Without drive_.stop the task ends as soon as the last goal is in range, at whatever
            // speed the car has.
            if (!drive_.stop || speed < 0.5f) {
                SetStick(0.0f, 0.0f);
                task_ = Task::None;
                return Status::Done;
            }
            stopping_ = true;  // brake where it is
            const float forward =
                body ? glm::dot(body->velocity(), car->transform().forward()) : 0.0f;
            // The pedal goes against the motion: backwards when rolling forwards, forwards when
            // rolling back.
            SetStick(0.0f, forward > 0.0f ? -1.0f : 1.0f);
            return Status::Running;
        }
        ++goalIndex_;
        planned_ = false;
    }

    const bool last = goalIndex_ + 1 == goals_.size();
    if (!planned_ || FlatDistance(goal, plannedGoal_) > kReplanDrift * 3.0f) {
        Vector3 then{0.0f};
        // If the next goal cannot be found yet, the route simply ends at this one. That failure is
        // reported only when its turn comes.
        const bool more = !last && Resolve(goals_[goalIndex_ + 1], then, why);
        Plan(at, goal, true, more ? &then : nullptr);
    }
    float offRoute = 0.0f;
    // Looks farther ahead at speed for steadier steering and nearer when slow to hold corners: 8 m
    // at 10 m/s, never under 4 m or over 14 m.
    const float lookahead = std::clamp(2.0f + 0.6f * speed, 4.0f, 14.0f);
    const Vector3 aim = RoutePoint(at, lookahead, offRoute);
    lastOffRoute_ = offRoute;
    if (drive_.stayWithin > 0.0f) {
        // Counts unbroken time off the route, so one frame back inside starts it again. A
        // stayWithin of 0 turns the check off.
        offRouteFor_ = offRoute > drive_.stayWithin ? offRouteFor_ + dt : 0.0f;
        longestOffRoute_ = std::max(longestOffRoute_, offRouteFor_);
        if (offRouteFor_ > drive_.offRouteSeconds) {
            return Fail(fmt::format("off the route (more than {:.1f} m from it) for {:.1f} s at {}",
                                    drive_.stayWithin, offRouteFor_, Format(at)));
        }
    }
    // The options give speeds in km/h and the physics uses m/s: 50 becomes about 13.9.
    const float cruise = drive_.speed / 3.6f;
    const float sharpTurn = drive_.cornerSpeed / 3.6f;
    DriveControls(*car, aim,
                  CornerSpeed(at, cruise, last && drive_.stop, sharpTurn, drive_.braking),
                  sharpTurn, dt);
    return Status::Running;
}

// ---- following ----------------------------------------------------------------------------

Bot::Status Bot::TickFollow(float dt) {
    engine::GameObject* car = DrivenVehicle();
    if (!car)
        return Fail(PlayerBody() ? "the player is not driving (get in first)"
                                 : "there is no player");
    Vector3 target{0.0f};
    std::string why;
    if (!Resolve(goals_[0], target, why)) {
        // A vanished target is a success only if that was asked for and the car had been in the
        // band at least once. Otherwise a wrong name would pass as a finished chase.
        if (!follow_.untilGone || !inBandOnce_) return Fail(why);
        SetStick(0.0f, 0.0f);
        task_ = Task::None;
        return Status::Done;
    }
    const Vector3 at = car->transform().position();

    // How fast the target goes, from where it was a frame ago.
    if (targetSeen_ && dt > 0.0f) {
        const float seen = FlatDistance(targetLast_, target) / dt;
        // Smooths the measured speed so the pedal does not follow its jitter. At 60 frames a
        // second each frame closes 5 % of the gap; the cap of 1 prevents overshoot on frames
        // longer than a third of a second.
        targetSpeed_ += (seen - targetSpeed_) * std::min(1.0f, dt * 3.0f);
    }
    targetSeen_ = true;
    targetLast_ = target;

    const float distance = FlatDistance(at, target);
    lastDistance_ = distance;
    followClock_ += dt;
    const bool inBand = distance >= follow_.nearest && distance <= follow_.farthest;
    if (inBand) {
        inBandOnce_ = true;
        inBandSeconds_ += dt;
        outFor_ = 0.0f;
    } else if (inBandOnce_) {
        // Time outside counts only after the band was first reached, so the approach is not taken
        // for losing the target. Coming back in resets it.
        outFor_ += dt;
        longestOutSeconds_ = std::max(longestOutSeconds_, outFor_);
        if (outFor_ > follow_.lostSeconds) {
            return Fail(fmt::format("lost {}: {:.1f} m away for {:.1f} s (band {:.0f} to {:.0f} m)",
                                    goals_[0].Describe(), distance, outFor_, follow_.nearest,
                                    follow_.farthest));
        }
    }
    // When the time is up, having been in the band once is enough; the car need not be in it at
    // this moment.
    if (followClock_ >= follow_.seconds) {
        if (!inBandOnce_) {
            return Fail(
                fmt::format("never within {:.0f} to {:.0f} m of {} in {:.0f} s (last {:.1f} m)",
                            follow_.nearest, follow_.farthest, goals_[0].Describe(),
                            follow_.seconds, distance));
        }
        SetStick(0.0f, 0.0f);
        task_ = Task::None;
        return Status::Done;
    }

    // A moving target changes the goal all the time. Needing both 5 m of drift and half a second
    // keeps the path search from running each frame.
    sincePlan_ += dt;
    if (!planned_ || (FlatDistance(target, plannedGoal_) > kFollowReplanDrift &&
                      sincePlan_ > kFollowReplanSeconds))
        Plan(at, target, true);
    float offRoute = 0.0f;
    auto* body = car->GetComponent<engine::Rigidbody>();
    const float speed = body ? engine::Magnitude(Flat(body->velocity())) : 0.0f;
    const Vector3 aim = RoutePoint(at, std::clamp(2.0f + 0.6f * speed, 4.0f, 14.0f), offRoute);
    // Keep the middle of the band: faster than the target when behind it, slower when close.
    const float middle = (follow_.nearest + follow_.farthest) * 0.5f;
    // With a band of 10 to 30 m the middle is 20 m, so at 30 m the car goes 4 m/s faster than the
    // target and at 15 m it goes 2 m/s slower.
    float wanted = targetSpeed_ + 0.4f * (distance - middle);
    // Too close, the car must fall back, so it goes at no more than 70 % of the target's speed.
    if (distance < follow_.nearest) wanted = std::min(wanted, targetSpeed_ * 0.7f);
    wanted = std::clamp(wanted, 0.0f, follow_.speed / 3.6f);
    wanted =
        std::min(wanted, CornerSpeed(at, follow_.speed / 3.6f, false, kSharpTurnSpeed, kBraking));
    DriveControls(*car, aim, wanted, kSharpTurnSpeed, dt);
    return Status::Running;
}

// ---- looking and shooting -----------------------------------------------------------------

void Bot::Look(float degreesPerSecond) {
    const auto& input = runtime_.Get<engine::Input>();
    const float width = static_cast<float>(input.screenWidth());
    const float height = static_cast<float>(input.screenHeight());
    // High on the right half, clear of the buttons at the bottom right.
    lookBase_ = {width * 0.75f, height * 0.62f};
    // The finger rests at three quarters of the width, so a quarter less 4 px keeps it on the
    // right half and on the screen. At 800 px wide the pull is limited to 196 px; at 1280 px the
    // 300 px cap applies.
    const float reach = std::min(kLookMaxOffset, width * 0.25f - 4.0f);
    lookOffset_ = std::clamp(degreesPerSecond * kLookPixelsPerDegreePerSecond, -reach, reach);
    Vector2 position{std::round(lookBase_.x + lookOffset_), lookBase_.y};
    if (!lookDown_) {
        // The first call only puts the finger down at its resting place. The pull begins with the
        // next call, so the drag has a fixed start to be measured from.
        input_.LiveFingerDown(kLookFinger, lookBase_);
        lookDown_ = true;
        lookJustDown_ = true;
        return;
    }
    // The view takes a new turn speed only from a finger that moved: the first move after
    // going down must move, or the turn of an earlier drag would carry on.
    if (lookJustDown_ && position.x == lookBase_.x) position.x += 1.0f;
    lookJustDown_ = false;
    input_.LiveFingerMove(kLookFinger, position);
}

void Bot::LiftLookFinger() {
    // Does nothing when no finger is down, so Release and the end of an aim can both call it
    // freely.
    if (!lookDown_) return;
    input_.LiveFingerUp(kLookFinger);
    lookDown_ = false;
}

// Turns the view by the camera's error and judges the result by the muzzle's own ray. Only the
// heading is steered; whether the height fits is left to the ray, so a shot waits until the ray
// really lands on the target.
Bot::Status Bot::TickAim(float dt) {
    engine::GameObject* body = OnFootBody();
    if (!body)
        return Fail(PlayerBody() ? "the player is not on foot (get out first)"
                                 : "there is no player");
    auto* shooter = body->GetComponent<game::ThirdPersonShooter>();
    const engine::GameObject* muzzle = shooter ? shooter->bulletSpawnPoint.get() : nullptr;
    if (!muzzle) return Fail("the player has no muzzle to aim with");
    const engine::GameObject* camera = body->GetComponent<game::UserInput>()->cam.get();
    if (!camera) return Fail("the player has no camera to aim by");

    // May be null here without failing at once: a target that disappears after a shot counts as
    // dead just below.
    engine::GameObject* target = runtime_.Find(aimTarget_.object);
    // Dead means gone, inactive, a character marked dead, or an animator whose Dead flag is set.
    // The parameter is looked for first because not every animator need have one.
    auto dead = [&](engine::GameObject* root) {
        if (!root || !root->activeInHierarchy()) return true;
        if (auto* person = root->GetComponent<game::PublicCharacter>(); person && person->death)
            return true;
        auto* animator = root->GetComponent<engine::Animator>();
        return animator && animator->HasParameter("Dead") && animator->GetBool("Dead");
    };
    // At least one shot is required, so a target already dead or missing at the start is not
    // reported as a kill.
    if (shoot_ && shots_ > 0 && dead(target)) {
        LiftLookFinger();
        task_ = Task::None;
        return Status::Done;
    }
    if (!target) return Fail(fmt::format("no active object named '{}'", aimTarget_.object));
    engine::GameObject* part = aimPart_.empty() ? target : FindDescendant(*target, aimPart_);
    if (!part) return Fail(fmt::format("'{}' has no part named '{}'", aimTarget_.object, aimPart_));

    const engine::Transform& m = muzzle->transform();
    const Vector3 toPart = Flat(part->transform().position() - m.position());
    const float wanted = Heading(toPart);
    const float muzzleError = AngleBetween(Heading(Flat(m.forward())), wanted);
    const float cameraError = AngleBetween(Heading(Flat(camera->transform().forward())), wanted);
    lastAimError_ = muzzleError;

    // What the muzzle points at now (the rifle's line, as the player sees it).
    engine::RaycastHit hit;
    // With a part named, the ray must hit that very object; without one, anything inside the
    // target will do. A miss leaves the name for Situation empty.
    const bool onTarget =
        runtime_.Get<engine::Physics>().Raycast(m.position(), m.forward(), hit,
                                                game::ThirdPersonShooter::kAimRange,
                                                game::kRayLayers) &&
        hit.gameObject &&
        (aimPart_.empty() ? Within(*hit.gameObject, *target) : hit.gameObject.get() == part);
    lastRayHit_ = hit.gameObject ? hit.gameObject->name : std::string();
    const bool aligned =
        std::abs(muzzleError) < kAimTolerance && std::abs(cameraError) < kAimTolerance;

    switch (aimPhase_) {
        case AimPhase::Aiming:
            Look(cameraError * kAimTurnRate);
            // Being lined up or on target must last 0.1 s, so a muzzle that merely sweeps across
            // does not count. When shooting, the ray must also be on the target at that moment.
            alignedFor_ = aligned || onTarget ? alignedFor_ + dt : 0.0f;
            if (alignedFor_ >= 0.1f && (!shoot_ || onTarget)) {
                aimPhase_ = AimPhase::Settling;
                phaseClock_ = clock_;
            }
            return Status::Running;
        case AimPhase::Settling:
            // The finger back where it went down stops the turn; then it is lifted.
            Look(0.0f);
            // Lifting waits for the next tick, so the finger's return to rest is sent one tick
            // before it goes up.
            aimPhase_ = AimPhase::Lifting;
            return Status::Running;
        case AimPhase::Lifting:
            LiftLookFinger();
            if (!shoot_) {
                task_ = Task::None;
                return Status::Done;
            }
            aimPhase_ = AimPhase::Firing;
            return Status::Running;
        case AimPhase::Firing: {
            std::string why;
            // A fire button that is missing or covered ends the task at once, unlike TickTap,
            // which keeps trying.
            if (!TapAt(fireButton_, why)) return Fail(why);
            ++shots_;
            aimPhase_ = AimPhase::Waiting;
            phaseClock_ = clock_;
            return Status::Running;
        }
        case AimPhase::Waiting:
            if (clock_ - phaseClock_ >= kShotWait) {
                // Still on target, it fires again without touching the view; otherwise the muzzle
                // has moved off and has to be aimed again. The test for a dead target runs before
                // this on each tick, so a kill ends the wait early.
                aimPhase_ = onTarget ? AimPhase::Firing : AimPhase::Aiming;
                alignedFor_ = 0.0f;
            }
            return Status::Running;
    }
    return Status::Running;
}

// ---- buttons ------------------------------------------------------------------------------

bool Bot::TapAt(const std::string& name, std::string& why) {
    // Presses a button as a finger would, and only if that finger would reach it. Each refusal
    // sets why, and no input is sent.
    engine::GameObject* object = runtime_.Find(name);
    auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
    auto* rect = object ? object->GetComponent<engine::RectTransform>() : nullptr;
    if (!button || !rect) {
        why = object ? fmt::format("'{}' is not an on-screen button", name)
                     : fmt::format("no button '{}' is shown", name);
        return false;
    }
    if (!engine::Ui::IsInteractable(*button)) {
        why = fmt::format("button '{}' cannot be pressed now", name);
        return false;
    }
    const Vector2 centre = rect->screenRect().center();
    engine::Button* under = runtime_.Get<engine::Ui>().ButtonAt(centre);
    // The topmost button at the centre must be this one, or the tap would press whatever covers
    // it.
    if (under != button) {
        why = fmt::format("button '{}' is covered at ({:.0f}, {:.0f})", name, centre.x, centre.y);
        return false;
    }
    const int finger = kFirstTapFinger + nextTapFinger_;
    // Successive taps use different ids, and one comes round again only after 90 taps, so quick
    // taps are not mixed up with each other.
    nextTapFinger_ = (nextTapFinger_ + 1) % kTapFingers;
    input_.LiveFingerDown(finger, centre);
    input_.LiveFingerUp(finger);
    return true;
}

// Tries again each tick until the button can be pressed. It never returns Failed, so a limit on
// the wait has to come from the caller.
Bot::Status Bot::TickTap() {
    std::string why;
    if (!TapAt(button_, why)) {
        failure_ = why;  // kept for the timeout's message; the button may yet be shown
        return Status::Running;
    }
    failure_.clear();
    task_ = Task::None;
    return Status::Done;
}

}  // namespace app
