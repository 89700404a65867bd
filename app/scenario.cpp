#include "app/scenario.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "app/state_hash.h"
#include "engine/ads/ad_layout.h"
#include "engine/ads/ads.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/assets/field_values.h"
#include "engine/audio/audio_listener.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/render/camera.h"
#include "engine/storage/settings.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "engine/ui/ui.h"

namespace app {
namespace {

using nlohmann::json;
using Kind = ScenarioStep::Kind;

// Every component can be switched on and off, as a scene file's "enabled" key does: a field
// check can read it on any type ({"field": "Image.enabled", ...}).
constexpr std::string_view kEnabled = "enabled";

// Thrown while parsing; caught at the top with the file name added.
struct Refusal {
    std::string path;
    std::string reason;
};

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
        default:
            return "a number";
    }
}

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

const json& Need(const json& object, const std::string& path, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw Refusal{path, fmt::format("needs \"{}\"", key)};
    return *it;
}

double Number(const json& j, const std::string& path, const char* what) {
    if (!j.is_number())
        throw Refusal{path, fmt::format("{} must be a number, not {}", what, Describe(j))};
    return j.get<double>();
}

double Seconds(const json& j, const std::string& path) {
    const double s = Number(j, path, "a time");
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
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
        throw Refusal{path, fmt::format("'{}' is not of the form {}", text, form)};
    return {text.substr(0, dot), text.substr(dot + 1)};
}

std::string KeyName(std::string key) {
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Whether the ads SDK shows this advert now: "banner", "interstitial" or "rewarded".
bool OnScreen(const engine::Runtime& runtime, const std::string& advert) {
    const engine::Ads* ads = runtime.TryGet<engine::Ads>();
    if (!ads) return false;
    const engine::AdsOnScreen screen = ads->OnScreen();
    if (advert == "banner") return screen.banner;
    const auto format =
        advert == "interstitial" ? engine::AdFormat::Interstitial : engine::AdFormat::Rewarded;
    return screen.covering == format;
}

class Parser {
public:
    Parser(engine::Runtime& runtime) : runtime_(runtime) {}

    Scenario Parse(const json& root) {
        Scenario s;
        if (!root.is_object())
            throw Refusal{"", "a scenario is an object {\"steps\": [...]}, not " + Describe(root)};
        OnlyKeys(root, "", {"scene", "seed", "dt", "settings", "steps"});
        if (root.contains("scene")) {
            s.scene = Text(root["scene"], "/scene", "the scene");
            const auto& list = runtime_.scenes.buildList();
            bool known = list.empty() || std::find(list.begin(), list.end(), s.scene) != list.end();
            // Scenes outside the build list (test scenes) load by name from their file.
            auto* assets = runtime_.TryGet<engine::Assets>();
            std::error_code ec;  // a name too long for the file system is simply not a scene
            if (!known && assets)
                known = std::filesystem::exists(
                    assets->contentRoot() / "scenes" / (s.scene + ".json"), ec);
            if (!known)
                throw Refusal{
                    "/scene",
                    fmt::format("no scene '{}' in the build list or the scene files", s.scene)};
        }
        if (root.contains("seed")) {
            if (!root["seed"].is_number_unsigned())
                throw Refusal{"/seed", "the seed must be a whole number >= 0"};
            s.seed = root["seed"].get<uint64_t>();
        }
        if (root.contains("dt")) {
            const double dt = Number(root["dt"], "/dt", "the frame time");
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
                if (value.is_number_integer() &&
                    (value.get<int64_t>() < INT32_MIN || value.get<int64_t>() > INT32_MAX))
                    throw Refusal{"/settings/" + key, "an integer setting must fit in 32 bits"};
            }
            s.settings = settings;
        }
        const json& steps = Need(root, "", "steps");
        if (!steps.is_array())
            throw Refusal{"/steps", "steps are an array, not " + Describe(steps)};
        for (size_t i = 0; i < steps.size(); ++i) {
            stepIndex_ = static_cast<int64_t>(i);
            s.steps.push_back(Step(steps[i], fmt::format("/steps/{}", i)));
        }
        return s;
    }

private:
    ScenarioStep Step(const json& j, const std::string& path) {
        if (!j.is_object()) throw Refusal{path, "a step is an object, not " + Describe(j)};
        ScenarioStep step;
        step.path = path;
        step.asWritten = j;
        static constexpr const char* kActions[] = {
            "wait",    "frames", "key",   "axis",    "touch",    "tap",        "accelerometer",
            "press",   "call",   "move",  "set",     "expect",   "screenshot", "walkTo",
            "driveTo", "follow", "aimAt", "shootAt", "tapButton"};
        std::vector<std::string> actions;
        for (const char* a : kActions)
            if (j.contains(a)) actions.emplace_back(a);
        if (actions.size() != 1) {
            throw Refusal{
                path,
                actions.empty()
                    ? "a step needs one action: wait, frames, key, axis, touch, tap, "
                      "accelerometer, press, call, move, set, expect, screenshot, "
                      "walkTo, driveTo, follow, aimAt, shootAt or tapButton"
                    : fmt::format("a step has one action, not {} and {}", actions[0], actions[1])};
        }
        const std::string& action = actions[0];
        const std::string at = path + "/" + action;
        if (action == "wait") {
            OnlyKeys(j, path, {"wait"});
            step.kind = Kind::Wait;
            step.seconds = Seconds(j["wait"], at);
        } else if (action == "frames") {
            OnlyKeys(j, path, {"frames"});
            step.kind = Kind::Frames;
            if (!j["frames"].is_number_integer() || j["frames"].get<int64_t>() < 0)
                throw Refusal{at, "frames must be a whole number >= 0"};
            step.frames = j["frames"].get<int64_t>();
        } else if (action == "key") {
            OnlyKeys(j, path, {"key", "hold"});
            step.kind = Kind::Key;
            step.name = KeyName(Text(j["key"], at, "the key"));
            if (!engine::Input::IsKeyName(step.name))
                throw Refusal{at, fmt::format("unknown key '{}'", j["key"].get<std::string>())};
            step.seconds = Seconds(Need(j, path, "hold"), path + "/hold");
        } else if (action == "axis") {
            OnlyKeys(j, path, {"axis", "value", "hold"});
            step.kind = Kind::Axis;
            step.name = Text(j["axis"], at, "the axis");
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
            step.to = t.contains("to") ? Vector(t["to"], at + "/to", 2) : step.from;
            step.seconds = t.contains("seconds") ? Seconds(t["seconds"], at + "/seconds") : 0.0;
        } else if (action == "tap") {
            OnlyKeys(j, path, {"tap"});
            step.kind = Kind::Tap;
            step.from = Vector(j["tap"], at, 2);
        } else if (action == "accelerometer") {
            OnlyKeys(j, path, {"accelerometer"});
            step.kind = Kind::Accelerometer;
            step.from = Vector(j["accelerometer"], at, 3);
        } else if (action == "press") {
            OnlyKeys(j, path, {"press"});
            step.kind = Kind::Press;
            step.name = Text(j["press"], at, "the button's object name");
        } else if (action == "call") {
            OnlyKeys(j, path, {"call", "arg", "object"});
            step.kind = Kind::Call;
            auto [type, operation] = Qualified(j["call"], at, "\"Type.Operation\"");
            step.name = type;
            step.member = operation;
            if (j.contains("arg")) {
                if (!j["arg"].is_string()) throw Refusal{path + "/arg", "the argument is a string"};
                step.argument = j["arg"].get<std::string>();
                step.hasArgument = true;
            }
            if (j.contains("object"))
                step.object = Text(j["object"], path + "/object", "the object name");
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
            if (s.contains("object"))
                step.object = Text(s["object"], at + "/object", "the object name");
            step.name = Text(Need(s, at, "component"), at + "/component", "the component type");
            step.member = Text(Need(s, at, "field"), at + "/field", "the field name");
            step.jsonValue = Need(s, at, "value");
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
            BotStep(j, path, action, step);
        }
        return step;
    }

    // A goal: an object's name or a point [x, y, z].
    static BotGoal Goal(const json& j, const std::string& at) {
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
        if (!j.is_array() || point) return {Goal(j, at)};
        if (j.empty()) throw Refusal{at, "a list of goals must not be empty"};
        std::vector<BotGoal> goals;
        for (size_t i = 0; i < j.size(); ++i)
            goals.push_back(Goal(j[i], fmt::format("{}/{}", at, i)));
        return goals;
    }

    static float Positive(const json& j, const std::string& at, const char* what) {
        const double v = Number(j, at, what);
        if (!(v > 0.0) || !std::isfinite(v))
            throw Refusal{at, fmt::format("{} must be > 0, not {}", what, v)};
        return static_cast<float>(v);
    }

    static double Timeout(const json& j, const std::string& path, double fallback) {
        return j.contains("timeout") ? Positive(j["timeout"], path + "/timeout", "the timeout")
                                     : fallback;
    }

    void BotStep(const json& j, const std::string& path, const std::string& action,
                 ScenarioStep& step) {
        const std::string at = path + "/" + action;
        auto flag = [&](const char* key, bool fallback) {
            if (!j.contains(key)) return fallback;
            if (!j[key].is_boolean())
                throw Refusal{path + "/" + key, fmt::format("\"{}\" is true or false", key)};
            return j[key].get<bool>();
        };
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
            BotDriveOptions& o = step.drive;
            if (j.contains("within"))
                o.within = Positive(j["within"], path + "/within", "the distance");
            if (j.contains("speed")) o.speed = Positive(j["speed"], path + "/speed", "the speed");
            if (j.contains("corner"))
                o.cornerSpeed = Positive(j["corner"], path + "/corner", "the corner speed");
            if (j.contains("braking"))
                o.braking = Positive(j["braking"], path + "/braking", "the braking");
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
            step.goals = {Goal(j["follow"], at)};
            if (!step.goals[0].object.size())
                throw Refusal{at, "follow names the object to follow"};
            BotFollowOptions& o = step.follow;
            if (j.contains("distance")) {
                const std::vector<float> band = Vector(j["distance"], path + "/distance", 2);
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
            step.timeout = o.seconds + 1.0;
        } else if (action == "aimAt" || action == "shootAt") {
            OnlyKeys(j, path, {action.c_str(), "part", "fire", "timeout"});
            step.kind = action == "aimAt" ? Kind::AimAt : Kind::ShootAt;
            step.goals = {BotGoal{Text(j[action], at, "the target's name"), {}}};
            if (j.contains("part"))
                step.part = Text(j["part"], path + "/part", "the body part's name");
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

    void Expectation(const json& e, const std::string& at, ScenarioStep& step) {
        if (!e.is_object()) throw Refusal{at, "an expectation is an object, not " + Describe(e)};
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
        step.name = check;
        const std::string where = at + "/" + check;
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
            const char* op = e.contains("equals") ? "equals" : "contains";
            if (!e[op].is_string())
                throw Refusal{at + "/" + op, "a text is compared with a string"};
        } else if (check == "active") {
            OnlyKeys(e, at, {"active", "is"});
            step.object = Text(e["active"], where, "the object name");
            if (!Need(e, at, "is").is_boolean()) throw Refusal{at + "/is", "'is' is true or false"};
        } else if (check == "field") {
            OnlyKeys(e, at, {"field", "object", "equals", "lt", "gt"});
            auto [type, field] = Qualified(e["field"], where, "\"Type.field\"");
            step.member = field;
            step.argument = type;
            if (e.contains("object"))
                step.object = Text(e["object"], at + "/object", "the object name");
            comparison(false, false);
            CheckField(where, type, field);
        } else if (check == "static") {
            OnlyKeys(e, at, {"static", "equals", "lt", "gt"});
            step.argument = Text(e["static"], where, "the static's name");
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
            if (!c.is_object() || c.contains("tag") == c.contains("name"))
                throw Refusal{where, "a count is {\"tag\": \"Tag\"} or {\"name\": \"Name\"}"};
            OnlyKeys(c, where, {"tag", "name"});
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
            if (!(step.value >= 0.0)) throw Refusal{where + "/within", "the distance must be >= 0"};
        } else if (check == "onScreen") {
            OnlyKeys(e, at, {"onScreen", "height", "margin"});
            step.object = Text(e["onScreen"], where, "the object name");
            step.value = e.contains("height") ? Number(e["height"], at + "/height", "metres") : 1.0;
            step.margin = e.contains("margin")
                              ? Number(e["margin"], at + "/margin", "reference pixels")
                              : 16.0;
            if (!(step.margin >= 0.0)) throw Refusal{at + "/margin", "the margin must be >= 0"};
        }
    }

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

    void CheckField(const std::string& at, const std::string& typeName, const std::string& field) {
        const engine::ComponentType* type =
            runtime_.Get<engine::ComponentRegistry>().Find(typeName);
        if (!type) throw Refusal{at, fmt::format("no component type '{}'", typeName)};
        if (!type->FindField(field) && field != kEnabled)
            throw Refusal{at, fmt::format("{} has no field '{}'", typeName, field)};
    }

    engine::Runtime& runtime_;
    int64_t stepIndex_ = 0;  // of the step being read
};

// ---- running ----------------------------------------------------------------------------

engine::GameObject* FindAnyByName(engine::Runtime& runtime, const std::string& name) {
    // Active objects first (as Find), then inactive ones, so "active" checks can see them.
    if (engine::GameObject* active = runtime.Find(name)) return active;
    for (const auto& object : runtime.objects()) {
        if (!object->isTemplate() && !object->destroyRequested() && object->name == name)
            return object.get();
    }
    return nullptr;
}

bool NumbersEqual(double a, double b) {
    return std::abs(a - b) <= 1e-4 * std::max(1.0, std::abs(b));
}

// Compares `actual` with the expectation's equals / lt / gt / contains.
bool Compare(const json& actual, const json& expect, std::string& why) {
    if (expect.contains("equals")) {
        const json& want = expect["equals"];
        if (actual.is_number() && want.is_number())
            return NumbersEqual(actual.get<double>(), want.get<double>());
        if (actual.is_array() && want.is_array() && actual.size() == want.size()) {
            for (size_t i = 0; i < want.size(); ++i) {
                json a = actual[i], w = want[i];
                json wrap = {{"equals", w}};
                if (!Compare(a, wrap, why)) return false;
            }
            return true;
        }
        return actual == want;
    }
    if (expect.contains("contains")) {
        return actual.is_string() &&
               actual.get<std::string>().find(expect["contains"].get<std::string>()) !=
                   std::string::npos;
    }
    for (const char* op : {"lt", "gt"}) {
        if (!expect.contains(op)) continue;
        if (!actual.is_number()) {
            why = "not a number";
            return false;
        }
        const double a = actual.get<double>(), b = expect[op].get<double>();
        return std::string(op) == "lt" ? a < b : a > b;
    }
    return false;
}

class Runner {
public:
    Runner(engine::Runtime& runtime, const Scenario& scenario, const ScenarioHooks& hooks)
        : runtime_(runtime), scenario_(scenario), hooks_(hooks) {}

    json Run() {
        script_ = &runtime_.Get<engine::Input>().UseScript();
        json expectations = json::array();
        json stepErrors = json::array();
        bool passed = true;
        for (size_t i = 0; i < scenario_.steps.size() && !stopped_; ++i) {
            const ScenarioStep& step = scenario_.steps[i];
            stepMarks_.push_back(runtime_.log.Written());
            std::string error;
            if (step.kind == Kind::Expect) {
                json result = Expect(step);
                result["step"] = i;
                passed = passed && result["passed"].get<bool>();
                expectations.push_back(std::move(result));
            } else if (!Do(step, error)) {
                passed = false;
                stepErrors.push_back({{"step", i},
                                      {"path", step.path},
                                      {"do", step.asWritten},
                                      {"error", error},
                                      {"frame", runtime_.time.frameCount}});
                runtime_.log.Error(fmt::format("scenario {}: {}", step.path, error));
            }
        }
        json report;
        report["scenario"] = scenario_.file;
        if (stopped_) {
            passed = false;
            report["stopped"] = "the run was stopped before its last step";
        }
        report["passed"] = passed;
        report["expectations"] = std::move(expectations);
        report["stepErrors"] = std::move(stepErrors);
        report["botSteps"] = std::move(botSteps_);
        json log = json::array();
        for (const engine::LogLine& line : runtime_.log.Lines()) {
            log.push_back({{"level", engine::LogLevelName(line.level)}, {"text", line.text}});
        }
        report["log"] = std::move(log);
        report["statics"] = ReportStatics(runtime_);
        report["settings"] = ReportSettings(runtime_);
        report["panels"] = ReportPanels(runtime_);
        report["scene"] = runtime_.scenes.GetActiveScene().name;
        report["frames"] = runtime_.time.frameCount;
        report["time"] = runtime_.time.time;
        report["unscaledTime"] = runtime_.time.unscaledTime;
        report["timeScale"] = runtime_.time.timeScale;
        report["adverts"] = {{"banner", OnScreen(runtime_, "banner")},
                             {"interstitial", OnScreen(runtime_, "interstitial")},
                             {"rewarded", OnScreen(runtime_, "rewarded")}};
        report["stateHash"] = FormatHash(StateHash(runtime_));
        return report;
    }

private:
    void RunFrames(int64_t n) {
        for (int64_t i = 0; i < n && !stopped_; ++i) {
            if (hooks_.onFrame) hooks_.onFrame(scenario_.dt);
            runtime_.Step(scenario_.dt);
            ++framesRun_;
            if (hooks_.afterFrame && !hooks_.afterFrame()) stopped_ = true;
        }
    }

    // Runs frames while the bot plays its task, up to the step's timeout in game time.
    bool RunBot(const ScenarioStep& step, std::string& error) {
        const double start = static_cast<double>(framesRun_) * scenario_.dt;
        while (!stopped_) {
            // "until": the step is over once that object is shown (an offer, a button).
            if (!step.object.empty()) {
                if (engine::GameObject* shown = runtime_.Find(step.object);
                    shown && shown->activeInHierarchy())
                    break;
            }
            const Bot::Status status = bot_->Tick(scenario_.dt);
            if (status == Bot::Status::Done) break;
            if (status == Bot::Status::Failed) {
                error = bot_->failure();
                bot_->Release();
                return false;
            }
            if (static_cast<double>(framesRun_) * scenario_.dt - start >= step.timeout) {
                error = fmt::format("not done after {:g} s: {}", step.timeout, bot_->Situation());
                bot_->Release();
                return false;
            }
            RunFrames(1);
        }
        bot_->Release();
        return true;
    }

    bool DoBot(const ScenarioStep& step, std::string& error) {
        if (!bot_) bot_ = std::make_unique<Bot>(runtime_, *script_);
        switch (step.kind) {
            case Kind::WalkTo:
                bot_->WalkTo(step.goals, static_cast<float>(step.value));
                break;
            case Kind::DriveTo:
                bot_->DriveTo(step.goals, step.drive);
                break;
            case Kind::Follow:
                bot_->Follow(step.goals.front(), step.follow);
                break;
            case Kind::AimAt:
            case Kind::ShootAt:
                bot_->AimAt(step.goals.front(), step.part, step.kind == Kind::ShootAt, step.name);
                break;
            case Kind::TapButton:
                bot_->TapButton(step.name);
                break;
            default:
                return false;
        }
        const int64_t startFrame = framesRun_;
        const int plansBefore = bot_->plans();
        const bool done = RunBot(step, error);
        // How the bot got on, for whoever tunes a scenario: game seconds, paths planned, and
        // how well it kept to its route or its distance band.
        json played = {{"path", step.path},
                       {"seconds", static_cast<double>(framesRun_ - startFrame) * scenario_.dt},
                       {"plans", bot_->plans() - plansBefore}};
        if (step.kind == Kind::DriveTo && step.drive.stayWithin > 0.0f)
            played["longestOffRouteSeconds"] = bot_->longestOffRouteSeconds();
        if (step.kind == Kind::Follow) {
            played["inBandSeconds"] = bot_->followInBandSeconds();
            played["longestOutOfBandSeconds"] = bot_->followLongestOutSeconds();
        }
        botSteps_.push_back(std::move(played));
        if (!done) return false;
        // A tap is down in one frame and up, pressing the button, in the next.
        if (step.kind == Kind::TapButton) RunFrames(2);
        return true;
    }
    int64_t FramesFor(double seconds) const {
        return static_cast<int64_t>(std::ceil(seconds / static_cast<double>(scenario_.dt) - 1e-6));
    }
    // The script clock of the next frame to be sampled, a hair early so that the entry
    // starts in that frame whatever the rounding.
    double NextFrameTime() const {
        return (framesRun_ == 0 ? 0.0 : script_->clock() + static_cast<double>(scenario_.dt)) -
               1e-6;
    }

    bool Do(const ScenarioStep& step, std::string& error) {
        switch (step.kind) {
            case Kind::Wait:
                RunFrames(FramesFor(step.seconds));
                return true;
            case Kind::Frames:
                RunFrames(step.frames);
                return true;
            case Kind::Key:
                script_->HoldKey(step.name, NextFrameTime(), step.seconds);
                RunFrames(std::max<int64_t>(1, FramesFor(step.seconds)));
                return true;
            case Kind::Axis:
                script_->SetAxis(step.name, static_cast<float>(step.value), NextFrameTime(),
                                 step.seconds);
                RunFrames(std::max<int64_t>(1, FramesFor(step.seconds)));
                return true;
            case Kind::Touch:
                script_->Touch(nextFinger_++, {step.from[0], step.from[1]},
                               {step.to[0], step.to[1]}, NextFrameTime(), step.seconds);
                // Down, the slide, and the frame that reports the lift.
                RunFrames(FramesFor(step.seconds) + 2);
                return true;
            case Kind::Tap:
                script_->Tap({step.from[0], step.from[1]}, NextFrameTime(), nextFinger_++);
                RunFrames(2);
                return true;
            case Kind::Accelerometer:
                script_->SetAcceleration({step.from[0], step.from[1], step.from[2]},
                                         NextFrameTime());
                return true;
            case Kind::Press:
                return Press(step, error);
            case Kind::Call:
                return Call(step, error);
            case Kind::Move: {
                engine::GameObject* object = runtime_.Find(step.object);
                if (!object) {
                    error = fmt::format("no active object named '{}' to move", step.object);
                    return false;
                }
                object->transform().SetPosition({step.to[0], step.to[1], step.to[2]});
                return true;
            }
            case Kind::Set:
                return Set(step, error);
            case Kind::Screenshot:
                if (!hooks_.screenshot) {
                    error = "screenshots need the window module, which this build lacks";
                    return false;
                }
                return hooks_.screenshot(step.name, error);
            case Kind::WalkTo:
            case Kind::DriveTo:
            case Kind::Follow:
            case Kind::AimAt:
            case Kind::ShootAt:
            case Kind::TapButton:
                return DoBot(step, error);
            case Kind::Expect:
                break;  // checked by Expect(), never done
        }
        error = "an expectation is checked, not done";
        return false;
    }

    bool Press(const ScenarioStep& step, std::string& error) {
        engine::GameObject* object = runtime_.Find(step.name);
        if (!object) {
            error = fmt::format("no active object named '{}' to press", step.name);
            return false;
        }
        auto* button = object->GetComponent<engine::Button>();
        if (!button) {
            error = fmt::format("'{}' has no Button", step.name);
            return false;
        }
        if (!runtime_.Get<engine::Ui>().Press(*button)) {
            error = fmt::format("button '{}' did not take the press (disabled or not interactable)",
                                step.name);
            return false;
        }
        return true;
    }

    // The first live component of the type (on the named object when one is given).
    engine::Component* FindComponent(const std::string& typeName, const std::string& objectName,
                                     std::string& error) {
        const engine::ComponentType* type =
            runtime_.Get<engine::ComponentRegistry>().Find(typeName);
        auto matches = [&](const engine::GameObject& object) -> engine::Component* {
            for (const auto& c : object.components()) {
                if (&c->type() == type && !c->destroyRequested()) return c.get();
            }
            return nullptr;
        };
        if (!objectName.empty()) {
            engine::GameObject* object = FindAnyByName(runtime_, objectName);
            if (!object) {
                error = fmt::format("no object named '{}'", objectName);
                return nullptr;
            }
            if (engine::Component* c = matches(*object)) return c;
            error = fmt::format("'{}' has no {}", objectName, typeName);
            return nullptr;
        }
        for (const auto& object : runtime_.objects()) {
            if (!object->activeInHierarchy() || object->destroyRequested()) continue;
            if (engine::Component* c = matches(*object)) return c;
        }
        error = fmt::format("no active object has a {}", typeName);
        return nullptr;
    }

    bool Call(const ScenarioStep& step, std::string& error) {
        engine::Component* component = FindComponent(step.name, step.object, error);
        if (!component) return false;
        component->type().FindOperation(step.member)->call(*component, step.argument);
        return true;
    }

    bool Set(const ScenarioStep& step, std::string& error) {
        engine::Component* component = FindComponent(step.name, step.object, error);
        if (!component) return false;
        std::string reason;
        if (!engine::SetFieldJson(*component, step.member, step.jsonValue, reason)) {
            error = fmt::format("{}.{}: {}", step.name, step.member, reason);
            return false;
        }
        return true;
    }

    // Whether the object (`value` metres above its origin) is in the view the player sees and
    // under no opaque part of the HUD: a square of `margin` reference pixels round its point
    // lies on the screen and meets no drawn rectangle at least half opaque,
    // no map view and no banner advert.
    bool InView(const ScenarioStep& step, json& actual, std::string& why) {
        engine::GameObject* object = runtime_.Find(step.object);
        const engine::Camera* camera = engine::Camera::viewing(runtime_);
        if (!object) {
            why = "no active object by that name";
            return false;
        }
        if (!camera) {
            why = "no camera fills the screen";
            return false;
        }
        const auto& input = runtime_.Get<engine::Input>();
        const float width = static_cast<float>(input.screenWidth());
        const float height = static_cast<float>(input.screenHeight());
        const engine::Vector3 point =
            object->transform().position() + engine::vec3::up * static_cast<float>(step.value);
        engine::Vector3 screen;
        actual = {{"camera", camera->gameObject().name}};
        if (!camera->WorldToScreenPoint(point, width, height, screen)) {
            why = "behind the camera";
            return false;
        }
        actual["screen"] = {std::round(screen.x), std::round(screen.y)};
        const float margin = static_cast<float>(step.margin) * height / 720.0f;
        const engine::Rect around{screen.x - margin, screen.y - margin, 2.0f * margin,
                                  2.0f * margin};
        if (around.x < 0.0f || around.y < 0.0f || around.x + around.width > width ||
            around.y + around.height > height) {
            why = "off the screen";
            return false;
        }
        auto overlaps = [&](const engine::Rect& r) {
            return r.x < around.x + around.width && around.x < r.x + r.width &&
                   r.y < around.y + around.height && around.y < r.y + r.height;
        };
        for (const engine::UiDrawItem& item : runtime_.Get<engine::Ui>().DrawList()) {
            if (item.kind != engine::UiDrawItem::Kind::Rect || item.color.a < 0.5f) continue;
            if (!overlaps(item.rect)) continue;
            why = "under the HUD's " + (item.object ? item.object->name : std::string("widget"));
            return false;
        }
        for (const auto& other : runtime_.objects()) {
            const engine::Camera* map = other->GetComponent<engine::Camera>();
            if (!map || !map->showsMapMarkers || !map->isActiveAndEnabled()) continue;
            const engine::Rect r{map->rect.x * width, map->rect.y * height, map->rect.z * width,
                                 map->rect.w * height};
            if (!overlaps(r)) continue;
            why = "under the map " + other->name;
            return false;
        }
        if (const engine::Ads* ads = runtime_.TryGet<engine::Ads>()) {
            const engine::AdsOnScreen shown = ads->OnScreen();
            if (shown.banner) {
                const engine::AdRect b = engine::BannerRect(shown.bannerPosition, width, height);
                if (overlaps({b.x, b.y, b.width, b.height})) {
                    why = "under the banner advert";
                    return false;
                }
            }
        }
        return true;
    }

    json Expect(const ScenarioStep& step) {
        const json& e = step.asWritten["expect"];
        json result = {
            {"expect", e}, {"frame", runtime_.time.frameCount}, {"time", runtime_.time.time}};
        json actual;
        bool ok = false;
        std::string why;
        const std::string& check = step.name;
        if (check == "log") {
            const bool found =
                step.sinceStep >= 0
                    ? runtime_.log.ContainsSince(stepMarks_[static_cast<size_t>(step.sinceStep)],
                                                 step.argument)
                    : runtime_.log.Contains(step.argument);
            ok = found != step.absent;
            if (step.absent && found) why = "the line was written";
        } else if (check == "setting") {
            const json settings = ReportSettings(runtime_);
            if (settings.contains(step.argument)) {
                actual = settings[step.argument];
                ok = Compare(actual, e, why);
            } else {
                why = "no such setting";
            }
        } else if (check == "text") {
            engine::GameObject* object = FindAnyByName(runtime_, step.object);
            engine::Text* text = object ? object->GetComponent<engine::Text>() : nullptr;
            if (!object) {
                why = "no object by that name";
            } else if (!text) {
                why = "the object has no Text";
            } else {
                actual = text->text;
                ok = Compare(actual, e, why);
                if (!object->activeInHierarchy()) result["inactive"] = true;
            }
        } else if (check == "active") {
            engine::GameObject* object = FindAnyByName(runtime_, step.object);
            if (!object) {
                why = "no object by that name";
            } else {
                actual = object->activeInHierarchy();
                ok = actual == e["is"];
            }
        } else if (check == "field") {
            engine::Component* component = FindComponent(step.argument, step.object, why);
            if (component && step.member == kEnabled && !component->type().FindField(kEnabled)) {
                actual = component->enabled();
                ok = Compare(actual, e, why);
            } else if (component) {
                std::string error;
                if (auto value = engine::GetFieldJson(*component, step.member, error)) {
                    actual = *value;
                    ok = Compare(actual, e, why);
                } else {
                    why = error;
                }
            }
        } else if (check == "static") {
            std::string error;
            if (auto value = engine::GetStaticJson(runtime_, step.argument, error)) {
                actual = *value;
                ok = Compare(actual, e, why);
            } else {
                why = error;
            }
        } else if (check == "timeScale") {
            actual = runtime_.time.timeScale;
            ok = NumbersEqual(runtime_.time.timeScale, step.value);
        } else if (check == "scene") {
            actual = runtime_.scenes.GetActiveScene().name;
            ok = actual == step.argument;
        } else if (check == "advert") {
            actual = OnScreen(runtime_, step.argument);
            ok = actual == e["is"];
        } else if (check == "volume") {
            actual = engine::AudioListener::volume(runtime_);
            ok = NumbersEqual(engine::AudioListener::volume(runtime_), step.value);
        } else if (check == "count") {
            if (step.member == "tag") {
                actual = runtime_.FindGameObjectsWithTag(step.argument).size();
            } else {
                size_t named = 0;
                for (const auto& object : runtime_.objects()) {
                    if (object->name == step.argument && object->activeInHierarchy() &&
                        !object->isTemplate() && !object->destroyRequested())
                        ++named;
                }
                actual = named;
            }
            ok = Compare(actual, e, why);
        } else if (check == "near") {
            engine::GameObject* object = runtime_.Find(step.object);
            if (!object) {
                why = "no active object by that name";
            } else {
                const engine::Vector3 p = object->transform().position();
                actual = {p.x, p.y, p.z};
                const float distance =
                    glm::distance(p, engine::Vector3(step.to[0], step.to[1], step.to[2]));
                result["distance"] = distance;
                ok = distance <= step.value;
            }
        } else if (check == "onScreen") {
            ok = InView(step, actual, why);
        }
        result["passed"] = ok;
        result["actual"] = actual;
        if (!why.empty()) result["reason"] = why;
        return result;
    }

    engine::Runtime& runtime_;
    const Scenario& scenario_;
    const ScenarioHooks& hooks_;
    int64_t framesRun_ = 0;
    int nextFinger_ = 1;
    engine::ScriptedInput* script_ = nullptr;
    std::unique_ptr<Bot> bot_;
    json botSteps_ = json::array();
    bool stopped_ = false;             // the window closed: the remaining steps are not run
    std::vector<uint64_t> stepMarks_;  // the log's Written() as each step began
};

}  // namespace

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

json RunScenario(engine::Runtime& runtime, const Scenario& scenario, const ScenarioHooks& hooks) {
    return Runner(runtime, scenario, hooks).Run();
}

json ReportStatics(engine::Runtime& runtime) {
    json statics = json::object();
    for (const engine::ComponentType* type : runtime.Get<engine::ComponentRegistry>()) {
        for (const engine::StaticFieldInfo& field : type->statics) {
            statics[type->name + "." + field.name] =
                engine::ValueToJson(runtime, *field.type, field.address(runtime));
        }
    }
    return statics;
}

json ReportSettings(engine::Runtime& runtime) {
    json settings = json::object();
    for (const auto& entry : runtime.Get<engine::Settings>().Entries()) {
        if (entry.isFloat) {
            settings[entry.key] = entry.floatValue;
        } else {
            settings[entry.key] = entry.intValue;
        }
    }
    return settings;
}

void PresetSettings(engine::Runtime& runtime, const json& settings) {
    auto& store = runtime.Get<engine::Settings>();
    for (const auto& [key, value] : settings.items()) {
        if (value.is_number_integer()) {
            store.SetInt(key, value.get<int32_t>());
        } else if (value.is_number()) {
            store.SetFloat(key, value.get<float>());
        }
    }
}

json ReportPanels(engine::Runtime& runtime) {
    json panels = json::array();
    // A panel is an active child of a canvas; its texts are the active Text components under it.
    for (const auto& object : runtime.objects()) {
        if (!object->activeInHierarchy() || object->destroyRequested()) continue;
        if (!object->GetComponent<engine::Canvas>()) continue;
        for (engine::Transform* child : object->transform().children()) {
            engine::GameObject& panel = child->gameObject();
            if (!panel.activeInHierarchy()) continue;
            json texts = json::array();
            for (engine::Text* text : panel.GetComponentsInChildren<engine::Text>()) {
                if (!text->isActiveAndEnabled()) continue;
                texts.push_back({{"object", text->gameObject().name}, {"text", text->text}});
            }
            panels.push_back(
                {{"canvas", object->name}, {"name", panel.name}, {"texts", std::move(texts)}});
        }
    }
    return panels;
}

}  // namespace app
