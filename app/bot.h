#pragma once
// The bot: a player that plays through the player's own controls. Each frame, before the
// frame runs, `Tick` looks at the world as a player's eyes would (where the player, the
// camera, the car and the goal are; the navigation mesh's paths) and sets the controls for
// that frame: the on-foot stick (relative to the camera), the steering stick and the pedal
// (the virtual axes "Horizontal" and "Vertical" the on-screen sticks feed), a finger dragged
// on the right half of the screen to turn the view, and taps on on-screen buttons. It never
// moves an object or calls an operation, so a run it plays records and replays as input.
//
// One task at a time: walk to goals, drive to goals, follow a moving object, aim at (or shoot)
// a target, or tap a button. A path is planned when the goal changes (a moving goal: when it
// has moved a few metres) or the bot is stuck, never every frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class GameObject;
class Runtime;
class ScriptedInput;
class Transform;
}  // namespace engine

namespace app {

// A place to go: a fixed point, or an object (followed wherever it goes).
struct BotGoal {
    std::string object;  // empty: `point`
    engine::Vector3 point{0.0f};
    std::string Describe() const;
};

struct BotDriveOptions {
    float within = 4.0f;           // [Units: m] a goal is reached this near (flat distance)
    float speed = 45.0f;           // [Units: km/h] cruising speed
    bool stop = true;              // brake to a stop at the last goal
    float stayWithin = 0.0f;       // [Units: m] > 0: fail when this far off the route ...
    float offRouteSeconds = 2.0f;  // [Units: s] ... for longer than this at a time
    // How hard it drives through turns: a street race is driven faster through its corners
    // and brakes later than a drive across town.
    float cornerSpeed = 19.8f;  // [Units: km/h] through a right-angle corner
    float braking = 4.0f;       // [Units: m/s^2] [Limit: > 0] the deceleration planned for
    // The vehicle the player sits in, by name; empty: the object tagged "Player" (a car
    // entered with GET IN). A level that seats the player in a van of its own names the van.
    std::string vehicle;
};

struct BotFollowOptions {
    float nearest = 8.0f;      // [Units: m] the distance band kept to the target
    float farthest = 25.0f;    // [Units: m]
    float seconds = 20.0f;     // [Units: s] how long to follow
    float lostSeconds = 4.0f;  // [Units: s] out of the band for longer than this, once in it, fails
    float speed = 90.0f;       // [Units: km/h] the fastest the bot drives to keep up
    std::string vehicle;       // as in BotDriveOptions
    // The follow is done when the target is gone (removed at the end of its way) after it
    // has been in the band; otherwise a missing target fails it.
    bool untilGone = false;
};

class Bot {
public:
    enum class Status { Running, Done, Failed };

    Bot(engine::Runtime& runtime, engine::ScriptedInput& input);

    void WalkTo(std::vector<BotGoal> goals, float within);
    void DriveTo(std::vector<BotGoal> goals, const BotDriveOptions& options);
    void Follow(BotGoal target, const BotFollowOptions& options);
    // Turns the view until the muzzle points at `part` (a child of `target` by name, or the
    // target itself when empty); `shoot` then taps FIRE until the target is dead.
    void AimAt(BotGoal target, std::string part, bool shoot, std::string fireButton);
    // Taps an on-screen button where it is drawn, once it is shown and can be pressed.
    void TapButton(std::string button);

    // Sets this frame's controls. `frameSeconds` is the frame about to run.
    Status Tick(float frameSeconds);
    // Lets go of every control (the look finger is lifted in the next frame).
    void Release();

    // Why the task failed, or, while it runs, where it has got to (for a timeout's message).
    std::string Situation() const;
    const std::string& failure() const { return failure_; }
    // Paths planned since the bot was made.
    int plans() const { return plans_; }
    // Follow: seconds in the band, and the longest time out of it once in it.
    float followInBandSeconds() const { return inBandSeconds_; }
    float followLongestOutSeconds() const { return longestOutSeconds_; }
    float longestOffRouteSeconds() const { return longestOffRoute_; }

private:
    enum class Task { None, Walk, Drive, Follow, Aim, Tap };
    enum class AimPhase { Aiming, Settling, Lifting, Firing, Waiting };

    Status Fail(std::string why);
    engine::GameObject* PlayerBody() const;
    engine::GameObject* OnFootBody() const;
    engine::GameObject* DrivenVehicle() const;
    // The body the player plays: the named vehicle of a drive or follow, else PlayerBody().
    engine::GameObject* PlayedBody() const;
    bool Resolve(const BotGoal& goal, engine::Vector3& position, std::string& why) const;

    Status TickWalk(float dt);
    Status TickDrive(float dt);
    Status TickFollow(float dt);
    Status TickAim(float dt);
    Status TickTap();

    // Plans a path to `to` and keeps it as the route, with the straight way on to `then` (the
    // next waypoint) when there is one; a car's route keeps clear of corners.
    void Plan(const engine::Vector3& from, const engine::Vector3& to, bool forCar,
              const engine::Vector3* then = nullptr);
    // The route's point `ahead` metres past the one nearest `position`, and how far off the
    // route `position` is.
    engine::Vector3 RoutePoint(const engine::Vector3& position, float ahead, float& offRoute);
    // The speed allowed now by the route's corners within reach, and by stopping at its end.
    // `sharpTurn` [m/s] through a right angle, `braking` [m/s^2] planned for.
    float CornerSpeed(const engine::Vector3& position, float cruise, bool stopAtEnd,
                      float sharpTurn, float braking) const;
    // Steering and pedal towards `aim` at `targetSpeed`, reversing out when stuck.
    void DriveControls(engine::GameObject& car, const engine::Vector3& aim, float targetSpeed,
                       float sharpTurn, float dt);
    void SetStick(float horizontal, float vertical);
    // Drags the look finger to turn the view at about `degreesPerSecond`.
    void Look(float degreesPerSecond);
    void LiftLookFinger();
    bool TapAt(const std::string& button, std::string& why);

    engine::Runtime& runtime_;
    engine::ScriptedInput& input_;
    Task task_ = Task::None;
    std::string failure_;
    std::string vehicle_;  // the named vehicle of a drive or follow; empty: tagged "Player"

    std::vector<BotGoal> goals_;
    size_t goalIndex_ = 0;
    float within_ = 1.0f;
    BotDriveOptions drive_;
    BotFollowOptions follow_;

    // The route.
    std::vector<engine::Vector3> route_;
    size_t segment_ = 0;
    engine::Vector3 plannedGoal_{0.0f};
    bool planned_ = false;
    int plans_ = 0;
    double sincePlan_ = 0.0;

    // Progress and getting unstuck.
    engine::Vector3 progressFrom_{0.0f};
    double progressClock_ = 0.0;
    double clock_ = 0.0;
    int stuckCount_ = 0;
    double sidestepUntil_ = -1.0;
    double reverseUntil_ = -1.0;
    float reverseSteer_ = 0.0f;
    double slowSince_ = -1.0;
    bool stopping_ = false;
    float offRouteFor_ = 0.0f;
    float longestOffRoute_ = 0.0f;
    float lastOffRoute_ = 0.0f;

    // Follow.
    engine::Vector3 targetLast_{0.0f};
    bool targetSeen_ = false;
    float targetSpeed_ = 0.0f;
    double followClock_ = 0.0;
    bool inBandOnce_ = false;
    float outFor_ = 0.0f;
    float inBandSeconds_ = 0.0f;
    float longestOutSeconds_ = 0.0f;
    float lastDistance_ = 0.0f;

    // Aim.
    BotGoal aimTarget_;
    std::string aimPart_;
    std::string fireButton_;
    bool shoot_ = false;
    AimPhase aimPhase_ = AimPhase::Aiming;
    double phaseClock_ = 0.0;
    float alignedFor_ = 0.0f;
    int shots_ = 0;
    float lastAimError_ = 0.0f;
    std::string lastRayHit_;

    // Tap.
    std::string button_;

    // Controls.
    bool lookDown_ = false;
    bool lookJustDown_ = false;
    engine::Vector2 lookBase_{0.0f};
    float lookOffset_ = 0.0f;
    int nextTapFinger_ = 0;
};

}  // namespace app
