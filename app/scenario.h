#pragma once
// Scenario files: a start scene, seed, frame time and settings preset, and steps run in
// order (waits, key holds, axis values, touches, taps, accelerometer values, button presses,
// operation calls, object moves, field sets, expectations, screenshots) and the bot's steps,
// which play through the player's controls (walk to, drive to, follow, aim at, shoot at,
// tap a button; see app/bot.h). The runner
// reports every expectation with its result, the log, every static, the settings, the
// active UI panels with their texts, the adverts on screen, and the final frame count and
// time. Expectations check a log line, a setting, a text, an object's active flag, a field,
// a static, the time scale, the scene, a count of tagged objects, a distance, an advert on
// screen ({"advert": "banner", "is": true}) or the listener volume ({"volume": 0}). A log
// check can ask for a line that was not written ({"log": "x", "absent": true}), over the
// whole run or only since step N began ("since": N); a field check reads any component's
// "enabled".
//
//   {"scene": "City", "seed": 1, "dt": 0.0166667, "settings": {"Money": 50},
//    "steps": [{"wait": 1}, {"press": "PlayButton"}, {"expect": {"scene": "City"}}]}
//
// A whole file is checked before anything runs: unknown keys, wrong value types, unknown
// component types, fields, operations, statics and key names are refused with
// "<file>: <JSON path>: <reason>" ("/steps/3/expect/field").

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bot.h"
#include "engine/input/keys.h"

namespace engine {
class Runtime;
}

namespace app {

// Every component can be switched on and off, as a scene file's "enabled" key does: a field
// check can read it on any type ({"field": "Image.enabled", ...}).
inline constexpr std::string_view kEnabled = "enabled";

struct ScenarioStep {
    enum class Kind {
        Wait,
        Frames,
        Key,
        Axis,
        Pad,
        Touch,
        Tap,
        Accelerometer,
        Press,
        Call,
        Move,
        Set,
        Expect,
        Screenshot,
        WalkTo,
        DriveTo,
        Follow,
        AimAt,
        ShootAt,
        TapButton,
    };
    Kind kind = Kind::Wait;
    std::string path;          // "/steps/3"
    nlohmann::json asWritten;  // the step as the file gives it
    // Parsed values, by kind.
    double seconds = 0.0;
    int64_t frames = 0;
    std::string name;                      // key, axis, object, operation type, screenshot file
    engine::Key key = engine::Key::Space;  // a key step's key
    std::vector<engine::PadButton> padButtons;               // a pad step's held buttons
    std::vector<std::pair<engine::PadAxis, float>> padAxes;  // and its axes' values
    std::string member;                                      // operation or field name
    std::string object;  // optional object name; for bot steps, the "until" object
    std::string argument;
    bool hasArgument = false;
    double value = 0.0;
    double margin = 0.0;          // onScreen: [Units: reference px] round the object's point
    std::vector<float> from, to;  // 2 or 3 numbers
    nlohmann::json jsonValue;
    // Bot steps.
    std::vector<BotGoal> goals;
    BotDriveOptions drive;
    BotFollowOptions follow;
    std::string part;      // aimAt / shootAt: the body part
    double timeout = 0.0;  // [Units: s] of game time
    // A log expectation: the line must not appear; only lines since the start of that step.
    bool absent = false;
    int64_t sinceStep = -1;
};

struct Scenario {
    std::string file;
    std::string scene;  // empty: build index 0
    uint64_t seed = 1;
    float dt = 1.0f / 60.0f;
    nlohmann::json settings = nlohmann::json::object();
    std::vector<ScenarioStep> steps;
};

// Reads and checks a scenario. Names of component types, fields, operations and statics are
// checked against the runtime's registered types; the scene against its build list when it
// has one. Nothing on error, with "<file>: <JSON path>: <reason>".
std::optional<Scenario> ParseScenario(const nlohmann::json& root, const std::string& file,
                                      engine::Runtime& runtime, std::string& error);

struct ScenarioHooks {
    // Writes a PNG of the current frame; false with the reason.
    std::function<bool(const std::string& file, std::string& error)> screenshot;
    // Told of every frame's time before the frame runs (recording).
    std::function<void(float frameSeconds)> onFrame;
    // Called after every frame (a window draws it); false stops the run (the window closed).
    std::function<bool()> afterFrame;
};

// Runs the steps in `runtime` (whose scene is already loaded) and returns the report.
nlohmann::json RunScenario(engine::Runtime& runtime, const Scenario& scenario,
                           const ScenarioHooks& hooks = {});

// The parts of a report that describe the run's state, also used on their own by tools.
nlohmann::json ReportStatics(engine::Runtime& runtime);
nlohmann::json ReportSettings(engine::Runtime& runtime);
// Writes {"Key": number} into the settings store: whole numbers as integers, numbers written
// with a fraction or exponent ("31.5", "30.0") as floats.
void PresetSettings(engine::Runtime& runtime, const nlohmann::json& settings);
nlohmann::json ReportPanels(engine::Runtime& runtime);

}  // namespace app
