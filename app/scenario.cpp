// Reading a scenario file: its steps and expectations, each checked before anything runs.
#include "app/scenario.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"

namespace app {
namespace {

using nlohmann::json;
using Kind = ScenarioStep::Kind;

// Thrown while parsing; caught at the top with the file name added.
struct Refusal {
    // JSON path of the offending value, such as /steps/2/hold; empty for the root, which
    // ParseScenario prints as "/".
    std::string path;
    std::string reason;
};

// Names the kind of a value for the "must be X, not Y" messages, so that a message tells what was
// found and not just what was wanted.
std::string Describe(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "a boolean";
        case json::value_t::string:
            return "a string";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        // Integers, unsigned and floating-point numbers are separate kinds in the library and all
        // land here.
        default:
            return "a number";
    }
}

// Refuses any key outside the given list, so a misspelt optional key is reported instead of
// silently leaving its default in force. For {"wait": 1, "hold": 2} as step 3 the refusal is at
// /steps/3/hold: "unknown key 'hold' (expected wait)". Callers first make sure that the value is
// an object.
void OnlyKeys(const json& object, const std::string& path,
              std::initializer_list<const char*> allowed) {
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; })) {
            std::string list;
            for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
            throw Refusal{path + "/" + key,
                          fmt::format("unknown key '{}' (expected {})", key, list)};
        }
    }
}

// Returns a reference into the given object, so nothing is copied and the result lives as long as
// that object. The refusal carries the object's own path, as an absent key has none.
const json& Need(const json& object, const std::string& path, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw Refusal{path, fmt::format("needs \"{}\"", key)};
    return *it;
}

// Takes whole and fractional numbers alike. The text in what begins the message, so callers pass a
// subject such as "the frame time". Range limits are left to the callers.
double Number(const json& j, const std::string& path, const char* what) {
    if (!j.is_number())
        throw Refusal{path, fmt::format("{} must be a number, not {}", what, Describe(j))};
    return j.get<double>();
}

double Seconds(const json& j, const std::string& path) {
    const double s = Number(j, path, "a time");
    // Zero is a valid time. The comparison is negated so that a NaN, for which each comparison is
    // false, would be refused too.
    if (!(s >= 0.0) || !std::isfinite(s))
        throw Refusal{path, fmt::format("a time must be >= 0 seconds, not {}", s)};
    return s;
}

std::string Text(const json& j, const std::string& path, const char* what) {
    if (!j.is_string() || j.get<std::string>().empty())
        throw Refusal{path,
                      fmt::format("{} must be a non-empty string, not {}", what, Describe(j))};
    return j.get<std::string>();
}

// Reads exactly size numbers, 2 for a screen point or 3 for a place or reading. The elements are
// tested before the conversion, because get<float> throws a library exception on other kinds, and
// ParseScenario catches only Refusal.
std::vector<float> Vector(const json& j, const std::string& path, size_t size) {
    if (!j.is_array() || j.size() != size ||
        !std::all_of(j.begin(), j.end(), [](const json& v) { return v.is_number(); }))
        throw Refusal{path, fmt::format("must be [{}] numbers", size == 2 ? "x, y" : "x, y, z")};
    std::vector<float> v;
    for (const json& n : j) v.push_back(n.get<float>());
    return v;
}

// "Type.member" split at the first dot.
std::pair<std::string, std::string> Qualified(const json& j, const std::string& path,
                                              const char* form) {
    const std::string text = Text(j, path, form);
    const auto dot = text.find('.');
    // Both halves must have text: "Car.speed" gives "Car" and "speed", while "Car", ".speed" and
    // "Car." are refused. A second dot stays in the right half, so "A.b.c" gives "A" and "b.c".
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
        throw Refusal{path, fmt::format("'{}' is not of the form {}", text, form)};
    return {text.substr(0, dot), text.substr(dot + 1)};
}

// Turns the JSON of a scenario into a Scenario by recursive descent. Parse reads the top level and
// calls Step for each entry, which fills the step itself or passes it to Expectation or BotStep.
// The first problem leaves by a thrown Refusal, so no half-read Scenario reaches the caller. The
// runtime serves for looking up scenes, component types, fields and operations; no step is carried
// out.
class Parser {
public:
    Parser(engine::Runtime& runtime) : runtime_(runtime) {}

    // Optional keys that are absent leave the defaults of Scenario in place; only "steps" is
    // required.
    Scenario Parse(const json& root) {
        Scenario s;
        if (!root.is_object())
            throw Refusal{"", "a scenario is an object {\"steps\": [...]}, not " + Describe(root)};
        OnlyKeys(root, "", {"scene", "seed", "dt", "settings", "steps"});
        if (root.contains("scene")) {
            s.scene = Text(root["scene"], "/scene", "the scene");
            const auto& list = runtime_.scenes.buildList();
            // With an empty build list there is nothing to compare with, so any name passes and
            // the file check below is skipped.
            bool known = list.empty() || std::find(list.begin(), list.end(), s.scene) != list.end();
            // Scenes outside the build list (test scenes) load by name from their file.
            auto* assets = runtime_.TryGet<engine::Assets>();
            std::error_code ec;  // a name too long for the file system is simply not a scene
            // Reached only for a name that the list lacks. Passing the error code makes exists
            // return false instead of throwing, and without an Assets service the name stays
            // unknown.
            if (!known && assets)
                known = std::filesystem::exists(
                    assets->contentRoot() / "scenes" / (s.scene + ".json"), ec);
            if (!known)
                throw Refusal{
                    "/scene",
                    fmt::format("no scene '{}' in the build list or the scene files", s.scene)};
        }
        if (root.contains("seed")) {
            // Only a whole number without a minus sign is stored as unsigned, so -1, 1.5 and 1.0
            // are refused.
            if (!root["seed"].is_number_unsigned())
                throw Refusal{"/seed", "the seed must be a whole number >= 0"};
            s.seed = root["seed"].get<uint64_t>();
        }
        if (root.contains("dt")) {
            const double dt = Number(root["dt"], "/dt", "the frame time");
            // Zero is excluded and 1 is included, so 0.0166 and 1 pass while 0 and 1.5 are
            // refused.
            if (!(dt > 0.0 && dt <= 1.0))
                throw Refusal{"/dt",
                              fmt::format("the frame time must be in (0, 1] seconds, not {}", dt)};
            s.dt = static_cast<float>(dt);
        }
        if (root.contains("settings")) {
            const json& settings = root["settings"];
            if (!settings.is_object())
                throw Refusal{"/settings", "settings are an object {\"Key\": number}"};
            for (const auto& [key, value] : settings.items()) {
                if (!value.is_number())
                    throw Refusal{"/settings/" + key,
                                  "a setting is a number, not " + Describe(value)};
                // Whole numbers have to fit an int32: 2147483647 passes and 2147483648 is refused.
                // Numbers written with a fraction or exponent are floating point and skip this
                // test.
                if (value.is_number_integer() &&
                    (value.get<int64_t>() < INT32_MIN || value.get<int64_t>() > INT32_MAX))
                    throw Refusal{"/settings/" + key, "an integer setting must fit in 32 bits"};
            }
            s.settings = settings;
        }
        // The key must be there, but an empty array is accepted and gives a scenario without
        // steps.
        const json& steps = Need(root, "", "steps");
        if (!steps.is_array())
            throw Refusal{"/steps", "steps are an array, not " + Describe(steps)};
        for (size_t i = 0; i < steps.size(); ++i) {
            // Has to be set before Step runs, because the "since" check in Expectation compares
            // against it.
            stepIndex_ = static_cast<int64_t>(i);
            s.steps.push_back(Step(steps[i], fmt::format("/steps/{}", i)));
        }
        return s;
    }

private:
    // Finds the one action key, then lets that action's branch check the remaining keys and fill
    // the step. The fields of ScenarioStep are shared between actions, so what name, from or value
    // holds depends on kind. Names of types, fields and operations are looked up at once, so that
    // a typing error is found before the run starts.
    ScenarioStep Step(const json& j, const std::string& path) {
        if (!j.is_object()) throw Refusal{path, "a step is an object, not " + Describe(j)};
        ScenarioStep step;
        step.path = path;
        // The operands of an expectation (equals, lt, gt, contains, is) are checked further down
        // but not stored in fields of their own, so this copy is what keeps them in the step.
        step.asWritten = j;
        // A name must be in this table to be recognised, and also needs a branch below or in
        // BotStep: one without a branch would fall through with no kind set. The list in the
        // message for a step without action is written out separately and has to be kept in line.
        static constexpr const char* kActions[] = {
            "wait",          "frames",  "key",    "axis",  "pad",     "touch",    "tap",
            "accelerometer", "press",   "call",   "move",  "set",     "expect",   "screenshot",
            "walkTo",        "driveTo", "follow", "aimAt", "shootAt", "tapButton"};
        std::vector<std::string> actions;
        for (const char* a : kActions)
            if (j.contains(a)) actions.emplace_back(a);
        // Two action keys in one step would leave their order open, so they are refused. The
        // message names the first two in table order: {"press": "A", "wait": 1} gives "not wait
        // and press".
        if (actions.size() != 1) {
            throw Refusal{
                path,
                actions.empty()
                    ? "a step needs one action: wait, frames, key, axis, pad, touch, tap, "
                      "accelerometer, press, call, move, set, expect, screenshot, "
                      "walkTo, driveTo, follow, aimAt, shootAt or tapButton"
                    : fmt::format("a step has one action, not {} and {}", actions[0], actions[1])};
        }
        const std::string& action = actions[0];
        // Path of the action's own value; sibling keys such as "hold" are reported under path
        // instead.
        const std::string at = path + "/" + action;
        if (action == "wait") {
            OnlyKeys(j, path, {"wait"});
            step.kind = Kind::Wait;
            step.seconds = Seconds(j["wait"], at);
        } else if (action == "frames") {
            OnlyKeys(j, path, {"frames"});
            step.kind = Kind::Frames;
            // The number has to be written as an integer: 0 and 3 pass, 3.0 and -1 do not.
            if (!j["frames"].is_number_integer() || j["frames"].get<int64_t>() < 0)
                throw Refusal{at, "frames must be a whole number >= 0"};
            step.frames = j["frames"].get<int64_t>();
        } else if (action == "key") {
            OnlyKeys(j, path, {"key", "hold"});
            step.kind = Kind::Key;
            step.name = Text(j["key"], at, "the key");
            // The name is turned into a key code while reading, so an unknown one stops the
            // scenario before it starts. The name itself stays in step.name.
            const std::optional<engine::Key> key = engine::KeyFromName(step.name);
            if (!key) throw Refusal{at, fmt::format("unknown key '{}'", step.name)};
            step.key = *key;
            step.seconds = Seconds(Need(j, path, "hold"), path + "/hold");
        } else if (action == "pad") {
            OnlyKeys(j, path, {"pad", "hold"});
            step.kind = Kind::Pad;
            const json& controls = j["pad"];
            // Several controls can be given at once and share one "hold"; an empty object would
            // hold nothing and is refused.
            if (!controls.is_object() || controls.empty())
                throw Refusal{at, "a pad step is {\"right trigger\": 1, \"south\": true, ...}"};
            for (const auto& [name, value] : controls.items()) {
                const std::string control = at + "/" + name;
                // The name decides which value is valid. It is tried as a button first, which
                // takes true or false, and then as an axis, which takes a number.
                if (const auto button = engine::PadButtonFromName(name)) {
                    if (!value.is_boolean())
                        throw Refusal{control, "a gamepad button is held (true) or not (false)"};
                    // A button given as false is valid but adds nothing, so padButtons lists just
                    // the held ones.
                    if (value.get<bool>()) step.padButtons.push_back(*button);
                } else if (const auto axis = engine::PadAxisFromName(name)) {
                    const double v = Number(value, control, "the axis value");
                    if (v < -1.0 || v > 1.0)
                        throw Refusal{control, "a gamepad axis is -1 to 1 (triggers 0 to 1)"};
                    step.padAxes.emplace_back(*axis, static_cast<float>(v));
                } else {
                    throw Refusal{control, fmt::format("'{}' is no gamepad button or axis", name)};
                }
            }
            step.seconds = Seconds(Need(j, path, "hold"), path + "/hold");
        } else if (action == "axis") {
            OnlyKeys(j, path, {"axis", "value", "hold"});
            step.kind = Kind::Axis;
            step.name = Text(j["axis"], at, "the axis");
            // Both "value" and "hold" are required, so an axis step has no silent default for how
            // far or how long.
            step.value = Number(Need(j, path, "value"), path + "/value", "the axis value");
            step.seconds = Seconds(Need(j, path, "hold"), path + "/hold");
        } else if (action == "touch") {
            OnlyKeys(j, path, {"touch"});
            step.kind = Kind::Touch;
            const json& t = j["touch"];
            if (!t.is_object())
                throw Refusal{at, "a touch is {\"from\": [x, y], \"to\": [x, y], \"seconds\": S}"};
            OnlyKeys(t, at, {"from", "to", "seconds"});
            step.from = Vector(Need(t, at, "from"), at + "/from", 2);
            // Without "to" the touch ends where it began, and without "seconds" its duration is 0.
            // So {"from": [100, 50]} alone is a touch in one spot.
            step.to = t.contains("to") ? Vector(t["to"], at + "/to", 2) : step.from;
            step.seconds = t.contains("seconds") ? Seconds(t["seconds"], at + "/seconds") : 0.0;
        } else if (action == "tap") {
            OnlyKeys(j, path, {"tap"});
            step.kind = Kind::Tap;
            step.from = Vector(j["tap"], at, 2);
        } else if (action == "accelerometer") {
            OnlyKeys(j, path, {"accelerometer"});
            step.kind = Kind::Accelerometer;
            // The three numbers of the reading go into from, the field that holds a screen point
            // for touch and tap.
            step.from = Vector(j["accelerometer"], at, 3);
        } else if (action == "press") {
            OnlyKeys(j, path, {"press"});
            step.kind = Kind::Press;
            step.name = Text(j["press"], at, "the button's object name");
        } else if (action == "call") {
            OnlyKeys(j, path, {"call", "arg", "object"});
            step.kind = Kind::Call;
            auto [type, operation] = Qualified(j["call"], at, "\"Type.Operation\"");
            // name and member take the two halves of "Type.Operation", which is where
            // CheckOperation looks for them.
            step.name = type;
            step.member = operation;
            if (j.contains("arg")) {
                if (!j["arg"].is_string()) throw Refusal{path + "/arg", "the argument is a string"};
                step.argument = j["arg"].get<std::string>();
                // Kept apart from the text because "arg": "" counts as an argument that is given,
                // which an empty argument field alone could not show.
                step.hasArgument = true;
            }
            if (j.contains("object"))
                step.object = Text(j["object"], path + "/object", "the object name");
            // Must come after "arg" has been read, since it compares hasArgument with what the
            // operation takes.
            CheckOperation(at, step);
        } else if (action == "move") {
            OnlyKeys(j, path, {"move"});
            step.kind = Kind::Move;
            const json& m = j["move"];
            if (!m.is_object())
                throw Refusal{at, "a move is {\"object\": \"Name\", \"to\": [x, y, z]}"};
            OnlyKeys(m, at, {"object", "to"});
            step.object = Text(Need(m, at, "object"), at + "/object", "the object name");
            step.to = Vector(Need(m, at, "to"), at + "/to", 3);
        } else if (action == "set") {
            OnlyKeys(j, path, {"set"});
            step.kind = Kind::Set;
            const json& s = j["set"];
            if (!s.is_object())
                throw Refusal{at,
                              "a set is {\"object\": \"Name\", \"component\": \"Type\", \"field\": "
                              "\"name\", \"value\": V}"};
            OnlyKeys(s, at, {"object", "component", "field", "value"});
            // The object is optional, whereas component, field and value are needed.
            if (s.contains("object"))
                step.object = Text(s["object"], at + "/object", "the object name");
            step.name = Text(Need(s, at, "component"), at + "/component", "the component type");
            step.member = Text(Need(s, at, "field"), at + "/field", "the field name");
            // Kept as raw JSON of whatever kind, because the type of the field is not compared
            // with it at this point.
            step.jsonValue = Need(s, at, "value");
            // Refuses an unknown component or field while reading, with the path of "field" in the
            // message, even when it is the component that is unknown.
            CheckField(at + "/field", step.name, step.member);
        } else if (action == "expect") {
            step.kind = Kind::Expect;
            OnlyKeys(j, path, {"expect"});
            Expectation(j["expect"], at, step);
        } else if (action == "screenshot") {
            OnlyKeys(j, path, {"screenshot"});
            step.kind = Kind::Screenshot;
            step.name = Text(j["screenshot"], at, "the screenshot file");
        } else {
            // The six actions left over are walkTo, driveTo, follow, aimAt, shootAt and tapButton.
            BotStep(j, path, action, step);
        }
        return step;
    }

    // A goal: an object's name or a point [x, y, z].
    static BotGoal Goal(const json& j, const std::string& at) {
        // Either object or point gets filled, depending on whether the JSON is a string or an
        // array. An empty object name therefore marks a point, which the follow action relies on.
        BotGoal goal;
        if (j.is_string()) {
            goal.object = Text(j, at, "the goal object's name");
            return goal;
        }
        if (!j.is_array())
            throw Refusal{at,
                          "a goal is an object's name or a point [x, y, z], not " + Describe(j)};
        const std::vector<float> p = Vector(j, at, 3);
        goal.point = {p[0], p[1], p[2]};
        return goal;
    }

    // One goal, or a list of them in order.
    static std::vector<BotGoal> Goals(const json& j, const std::string& at) {
        // Numbers only: one point (which must have three).
        const bool point =
            j.is_array() && !j.empty() &&
            std::all_of(j.begin(), j.end(), [](const json& v) { return v.is_number(); });
        // [1, 2, 3] is one point and "Door" is one object, while [[1, 2, 3], "Door"] is a list of
        // two goals. An array of numbers with the wrong length, such as [1, 2], counts as a point
        // and is refused by Vector. Values that are not arrays go to Goal, which accepts a string
        // and refuses the rest.
        if (!j.is_array() || point) return {Goal(j, at)};
        if (j.empty()) throw Refusal{at, "a list of goals must not be empty"};
        std::vector<BotGoal> goals;
        // The index becomes part of the path, so a bad second goal of walkTo in step 4 is reported
        // at /steps/4/walkTo/1.
        for (size_t i = 0; i < j.size(); ++i)
            goals.push_back(Goal(j[i], fmt::format("{}/{}", at, i)));
        return goals;
    }

    // Like Seconds but without zero, for distances, speeds and time limits. The checks run on the
    // double, before it is narrowed to float.
    static float Positive(const json& j, const std::string& at, const char* what) {
        const double v = Number(j, at, what);
        if (!(v > 0.0) || !std::isfinite(v))
            throw Refusal{at, fmt::format("{} must be > 0, not {}", what, v)};
        return static_cast<float>(v);
    }

    // The fallback is the caller's own limit for its action: 60 for walkTo, 120 for driveTo, 10
    // for aiming and shooting, 2 for tapButton.
    static double Timeout(const json& j, const std::string& path, double fallback) {
        return j.contains("timeout") ? Positive(j["timeout"], path + "/timeout", "the timeout")
                                     : fallback;
    }

    // Fills the steps that name goals, targets or buttons and, apart from follow, accept a
    // "timeout". Each branch first checks its keys, then reads its options over the defaults.
    void BotStep(const json& j, const std::string& path, const std::string& action,
                 ScenarioStep& step) {
        const std::string at = path + "/" + action;
        // Gives the fallback when the key is absent and refuses anything but a boolean, so 0 or
        // "no" is not quietly taken as a flag.
        auto flag = [&](const char* key, bool fallback) {
            if (!j.contains(key)) return fallback;
            if (!j[key].is_boolean())
                throw Refusal{path + "/" + key, fmt::format("\"{}\" is true or false", key)};
            return j[key].get<bool>();
        };
        // Read ahead of the branches because walkTo and driveTo share it. In the other actions
        // OnlyKeys still refuses "until" as an unknown key.
        if (j.contains("until"))
            step.object =
                Text(j["until"], path + "/until", "the object whose showing ends the step");
        if (action == "walkTo") {
            OnlyKeys(j, path, {"walkTo", "within", "until", "timeout"});
            step.kind = Kind::WalkTo;
            step.goals = Goals(j["walkTo"], at);
            step.value = j.contains("within")
                             ? Positive(j["within"], path + "/within", "the distance")
                             : 1.0;
            step.timeout = Timeout(j, path, 60.0);
        } else if (action == "driveTo") {
            OnlyKeys(j, path,
                     {"driveTo", "within", "speed", "corner", "braking", "stop", "stayWithin",
                      "offRouteSeconds", "vehicle", "until", "timeout"});
            step.kind = Kind::DriveTo;
            step.goals = Goals(j["driveTo"], at);
            // A reference into the step, so an option that is not given keeps the default from
            // BotDriveOptions.
            BotDriveOptions& o = step.drive;
            if (j.contains("within"))
                o.within = Positive(j["within"], path + "/within", "the distance");
            if (j.contains("speed")) o.speed = Positive(j["speed"], path + "/speed", "the speed");
            if (j.contains("corner"))
                o.cornerSpeed = Positive(j["corner"], path + "/corner", "the corner speed");
            if (j.contains("braking"))
                o.braking = Positive(j["braking"], path + "/braking", "the braking");
            // Unlike the numeric options, the default for this one is set in this call: true
            // unless the step says false.
            o.stop = flag("stop", true);
            if (j.contains("stayWithin"))
                o.stayWithin = Positive(j["stayWithin"], path + "/stayWithin", "the distance");
            if (j.contains("offRouteSeconds"))
                o.offRouteSeconds =
                    Positive(j["offRouteSeconds"], path + "/offRouteSeconds", "the time");
            if (j.contains("vehicle"))
                o.vehicle = Text(j["vehicle"], path + "/vehicle", "the vehicle's object name");
            step.timeout = Timeout(j, path, 120.0);
        } else if (action == "follow") {
            OnlyKeys(
                j, path,
                {"follow", "distance", "seconds", "lostSeconds", "speed", "vehicle", "untilGone"});
            step.kind = Kind::Follow;
            // Goal is used rather than Goals, because a single object is followed and a list makes
            // no sense.
            step.goals = {Goal(j["follow"], at)};
            // Goal also accepts a point, which leaves the object name empty; a point cannot be
            // followed, so it is refused.
            if (!step.goals[0].object.size())
                throw Refusal{at, "follow names the object to follow"};
            BotFollowOptions& o = step.follow;
            if (j.contains("distance")) {
                const std::vector<float> band = Vector(j["distance"], path + "/distance", 2);
                // The nearest distance may be 0 but must be below the farthest: [0, 10] and [5,
                // 12] pass, [10, 10] and [12, 5] do not.
                if (!(band[0] >= 0.0f && band[1] > band[0]))
                    throw Refusal{path + "/distance",
                                  "the band is [nearest, farthest] metres, nearest < farthest"};
                o.nearest = band[0];
                o.farthest = band[1];
            }
            if (j.contains("seconds"))
                o.seconds = Positive(j["seconds"], path + "/seconds", "the time");
            if (j.contains("lostSeconds"))
                o.lostSeconds = Positive(j["lostSeconds"], path + "/lostSeconds", "the time");
            if (j.contains("speed")) o.speed = Positive(j["speed"], path + "/speed", "the speed");
            if (j.contains("vehicle"))
                o.vehicle = Text(j["vehicle"], path + "/vehicle", "the vehicle's object name");
            o.untilGone = flag("untilGone", false);
            // Derived from the following time, so it must be set after "seconds" is read: 20
            // seconds give a timeout of 21. That is why "timeout" is not among the keys of this
            // action.
            step.timeout = o.seconds + 1.0;
        } else if (action == "aimAt" || action == "shootAt") {
            // One branch serves both actions, so the allowed key is the action's own name. A step
            // with aimAt therefore has shootAt refused already in Step, as a second action.
            OnlyKeys(j, path, {action.c_str(), "part", "fire", "timeout"});
            step.kind = action == "aimAt" ? Kind::AimAt : Kind::ShootAt;
            // The target must be named: a string is read directly instead of through Goal, so a
            // point [x, y, z] is refused.
            step.goals = {BotGoal{Text(j[action], at, "the target's name"), {}}};
            if (j.contains("part"))
                step.part = Text(j["part"], path + "/part", "the body part's name");
            // Stored for aimAt as well as shootAt, with "FireButton" standing in when "fire" is
            // absent.
            step.name = j.contains("fire")
                            ? Text(j["fire"], path + "/fire", "the fire button's name")
                            : "FireButton";
            step.timeout = Timeout(j, path, 10.0);
        } else if (action == "tapButton") {
            OnlyKeys(j, path, {"tapButton", "timeout"});
            step.kind = Kind::TapButton;
            step.name = Text(j["tapButton"], at, "the button's object name");
            step.timeout = Timeout(j, path, 2.0);
        }
    }

    // Works like Step one level down: it finds the one check key, then the branch for that check
    // tests its companions and fills the step. The step's kind is already set by the caller, and
    // which fields carry the subject depends on the check.
    void Expectation(const json& e, const std::string& at, ScenarioStep& step) {
        if (!e.is_object()) throw Refusal{at, "an expectation is an object, not " + Describe(e)};
        // As with the actions, a check needs an entry in this table and a branch below, and the
        // message for an empty expectation repeats the names by hand.
        static constexpr const char* kChecks[] = {
            "log",   "setting", "text", "active", "field",  "static",  "timeScale",
            "scene", "count",   "near", "advert", "volume", "onScreen"};
        std::vector<std::string> checks;
        for (const char* c : kChecks)
            if (e.contains(c)) checks.emplace_back(c);
        if (checks.size() != 1) {
            throw Refusal{
                at, checks.empty()
                        ? "an expectation needs one check: log, setting, text, active, field, "
                          "static, timeScale, scene, count, near, advert, volume or onScreen"
                        : fmt::format("an expectation has one check, not {} and {}", checks[0],
                                      checks[1])};
        }
        const std::string& check = checks[0];
        // name holds the check itself, so the branches put their subjects elsewhere, in object,
        // argument or member.
        step.name = check;
        const std::string where = at + "/" + check;
        // Checks the operator of an expectation without storing it. lt and gt need a number in any
        // case; numbersOnly extends that to equals, and allowContains opens the string search used
        // for texts.
        auto comparison = [&](bool numbersOnly, bool allowContains) {
            int count = 0;
            for (const char* op : {"equals", "lt", "gt", "contains"}) {
                if (!e.contains(op)) continue;
                ++count;
                const std::string opPath = at + "/" + op;
                if (std::string(op) == "contains" && !allowContains)
                    throw Refusal{opPath, "'contains' is for texts"};
                if ((std::string(op) == "lt" || std::string(op) == "gt" || numbersOnly) &&
                    !e[op].is_number())
                    throw Refusal{opPath,
                                  fmt::format("'{}' needs a number, not {}", op, Describe(e[op]))};
                if (std::string(op) == "contains" && !e[op].is_string())
                    throw Refusal{opPath, "'contains' needs a string"};
            }
            // Exactly one operator is allowed, so a range such as above 1 and below 5 takes two
            // expect steps.
            if (count != 1)
                throw Refusal{at, "give one of equals, lt or gt" +
                                      std::string(allowContains ? " or contains" : "")};
        };
        if (check == "log") {
            OnlyKeys(e, at, {"log", "absent", "since"});
            step.argument = Text(e["log"], where, "the log text");
            if (e.contains("absent")) {
                if (!e["absent"].is_boolean())
                    throw Refusal{at + "/absent", "'absent' is true or false"};
                step.absent = e["absent"].get<bool>();
            }
            if (e.contains("since")) {
                const json& since = e["since"];
                // Only steps before this one qualify: step 3 may give 0 to 2, and step 0 has no
                // valid value at all.
                if (!since.is_number_integer() || since.get<int64_t>() < 0 ||
                    since.get<int64_t>() >= stepIndex_)
                    throw Refusal{at + "/since",
                                  fmt::format("'since' is the index of an earlier step (0 to {}), "
                                              "not {}",
                                              stepIndex_ - 1, since.dump())};
                step.sinceStep = since.get<int64_t>();
            }
        } else if (check == "setting") {
            OnlyKeys(e, at, {"setting", "equals", "lt", "gt"});
            step.argument = Text(e["setting"], where, "the setting key");
            comparison(true, false);
        } else if (check == "text") {
            OnlyKeys(e, at, {"text", "equals", "contains"});
            step.object = Text(e["text"], where, "the text's object name");
            comparison(false, true);
            // OnlyKeys has ruled out lt and gt, and comparison has made sure that just one
            // operator is present, so the one that is not equals must be contains.
            const char* op = e.contains("equals") ? "equals" : "contains";
            // Needed for equals, which comparison lets through with a value of any kind when
            // numbersOnly is false.
            if (!e[op].is_string())
                throw Refusal{at + "/" + op, "a text is compared with a string"};
        } else if (check == "active") {
            OnlyKeys(e, at, {"active", "is"});
            step.object = Text(e["active"], where, "the object name");
            // Need makes "is" compulsory, so the expected state is always written out and never
            // assumed.
            if (!Need(e, at, "is").is_boolean()) throw Refusal{at + "/is", "'is' is true or false"};
        } else if (check == "field") {
            OnlyKeys(e, at, {"field", "object", "equals", "lt", "gt"});
            auto [type, field] = Qualified(e["field"], where, "\"Type.field\"");
            step.member = field;
            // The type goes into argument because name already holds "field"; a set step keeps its
            // type in name.
            step.argument = type;
            if (e.contains("object"))
                step.object = Text(e["object"], at + "/object", "the object name");
            comparison(false, false);
            CheckField(where, type, field);
        } else if (check == "static") {
            OnlyKeys(e, at, {"static", "equals", "lt", "gt"});
            step.argument = Text(e["static"], where, "the static's name");
            // Called just for its refusal of a badly formed name. The halves are dropped, since
            // FindStatic takes the whole "Type.field".
            Qualified(e["static"], where, "\"Type.field\"");
            comparison(false, false);
            if (!runtime_.Get<engine::ComponentRegistry>().FindStatic(step.argument))
                throw Refusal{where,
                              fmt::format("no static '{}' in the registered types", step.argument)};
        } else if (check == "timeScale") {
            OnlyKeys(e, at, {"timeScale"});
            step.value = Number(e["timeScale"], where, "the time scale");
        } else if (check == "scene") {
            OnlyKeys(e, at, {"scene"});
            step.argument = Text(e["scene"], where, "the scene name");
        } else if (check == "advert") {
            OnlyKeys(e, at, {"advert", "is"});
            step.argument = Text(e["advert"], where, "the advert");
            // The names are a closed set, so a misspelt one is refused while reading instead of
            // failing later as an expectation.
            if (step.argument != "banner" && step.argument != "interstitial" &&
                step.argument != "rewarded")
                throw Refusal{where,
                              fmt::format("'{}' is no advert (banner, interstitial or rewarded)",
                                          step.argument)};
            if (!Need(e, at, "is").is_boolean()) throw Refusal{at + "/is", "'is' is true or false"};
        } else if (check == "volume") {
            OnlyKeys(e, at, {"volume"});
            step.value = Number(e["volume"], where, "the listener volume");
        } else if (check == "count") {
            OnlyKeys(e, at, {"count", "equals", "lt", "gt"});
            const json& c = e["count"];
            // The two contains results are equal when both keys are given or neither is, so this
            // one test demands exactly one of them.
            if (!c.is_object() || c.contains("tag") == c.contains("name"))
                throw Refusal{where, "a count is {\"tag\": \"Tag\"} or {\"name\": \"Name\"}"};
            OnlyKeys(c, where, {"tag", "name"});
            // Records which key was used, and the next statement uses it again to fetch the value
            // and to build the path.
            step.member = c.contains("tag") ? "tag" : "name";
            step.argument = Text(c[step.member], where + "/" + step.member,
                                 step.member == "tag" ? "the tag" : "the name");
            comparison(true, false);
        } else if (check == "near") {
            OnlyKeys(e, at, {"near"});
            const json& n = e["near"];
            if (!n.is_object())
                throw Refusal{
                    where, "near is {\"object\": \"Name\", \"to\": [x, y, z], \"within\": metres}"};
            OnlyKeys(n, where, {"object", "to", "within"});
            step.object = Text(Need(n, where, "object"), where + "/object", "the object name");
            step.to = Vector(Need(n, where, "to"), where + "/to", 3);
            step.value = Number(Need(n, where, "within"), where + "/within", "the distance");
            // A distance of 0 is allowed; the negated form would also turn away a NaN.
            if (!(step.value >= 0.0)) throw Refusal{where + "/within", "the distance must be >= 0"};
        } else if (check == "onScreen") {
            OnlyKeys(e, at, {"onScreen", "height", "margin"});
            step.object = Text(e["onScreen"], where, "the object name");
            // Both extras are optional: height defaults to 1 and margin to 16.
            step.value = e.contains("height") ? Number(e["height"], at + "/height", "metres") : 1.0;
            step.margin = e.contains("margin")
                              ? Number(e["margin"], at + "/margin", "reference pixels")
                              : 16.0;
            if (!(step.margin >= 0.0)) throw Refusal{at + "/margin", "the margin must be >= 0"};
        }
    }

    // Looks up the type and then the operation, so name, member and hasArgument must be filled
    // before the call. The argument has to match in both directions: one that is needed but absent
    // and one that is given but not taken are both refused.
    void CheckOperation(const std::string& at, const ScenarioStep& step) {
        const engine::ComponentType* type =
            runtime_.Get<engine::ComponentRegistry>().Find(step.name);
        if (!type) throw Refusal{at, fmt::format("no component type '{}'", step.name)};
        const engine::OperationInfo* op = type->FindOperation(step.member);
        if (!op) throw Refusal{at, fmt::format("{} has no operation '{}'", step.name, step.member)};
        if (op->takesArgument && !step.hasArgument)
            throw Refusal{
                at, fmt::format("{}.{} takes an argument: give \"arg\"", step.name, step.member)};
        if (!op->takesArgument && step.hasArgument)
            throw Refusal{at, fmt::format("{}.{} takes no argument", step.name, step.member)};
    }

    // Shared by set steps and field expectations. The caller passes the path to blame, as the two
    // keep the field name in different places.
    void CheckField(const std::string& at, const std::string& typeName, const std::string& field) {
        const engine::ComponentType* type =
            runtime_.Get<engine::ComponentRegistry>().Find(typeName);
        if (!type) throw Refusal{at, fmt::format("no component type '{}'", typeName)};
        // kEnabled is accepted on any known type, even if the type registers no field of that
        // name.
        if (!type->FindField(field) && field != kEnabled)
            throw Refusal{at, fmt::format("{} has no field '{}'", typeName, field)};
    }

    // Held by reference, so the runtime must outlive the parser; ParseScenario meets this by using
    // a temporary Parser.
    engine::Runtime& runtime_;
    int64_t stepIndex_ = 0;  // of the step being read
};

}  // namespace

// The boundary where a Refusal becomes a message: on failure the result is nullopt and error
// reads, for example, "jump.json: /steps/2/wait: a time must be >= 0 seconds, not -1". Other
// exceptions pass through to the caller, and on success error is left as it was.
std::optional<Scenario> ParseScenario(const json& root, const std::string& file,
                                      engine::Runtime& runtime, std::string& error) {
    try {
        Scenario s = Parser(runtime).Parse(root);
        s.file = file;
        return s;
    } catch (const Refusal& r) {
        error = fmt::format("{}: {}: {}", file, r.path.empty() ? "/" : r.path, r.reason);
        return std::nullopt;
    }
}

}  // namespace app
