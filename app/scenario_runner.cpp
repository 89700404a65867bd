// Running a scenario: its steps through the game's input and the bot, and its expectations.
#include "app/scenario.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "app/state_hash.h"
#include "engine/ads/ad_layout.h"
#include "engine/ads/ads.h"
#include "engine/assets/component_registry.h"
#include "engine/assets/field_values.h"
#include "engine/audio/audio_listener.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/render/camera.h"
#include "engine/storage/settings.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "engine/ui/ui.h"

namespace app {
namespace {

using nlohmann::json;
using Kind = ScenarioStep::Kind;

// Whether the ads SDK shows this advert now: "banner", "interstitial" or "rewarded".
bool OnScreen(const engine::Runtime& runtime, const std::string& advert) {
    // A runtime without the ads module counts as showing no advert, so a check with "is": false
    // passes there.
    const engine::Ads* ads = runtime.TryGet<engine::Ads>();
    if (!ads) return false;
    const engine::AdsOnScreen screen = ads->OnScreen();
    if (advert == "banner") return screen.banner;
    // Only "banner" and "interstitial" are told apart by name; every other word is taken as the
    // rewarded advert. A further kind of advert needs a case of its own here, or it would be
    // reported as rewarded.
    const auto format =
        advert == "interstitial" ? engine::AdFormat::Interstitial : engine::AdFormat::Rewarded;
    // There is one covering advert at a time, so "interstitial" and "rewarded" cannot both be true
    // in the same frame, while the banner is independent of them.
    return screen.covering == format;
}

// Where several objects share the name, the first match in each pass wins. Null when neither pass
// finds one, which callers must turn into a failed check or step. The runtime keeps ownership of
// the object.
engine::GameObject* FindAnyByName(engine::Runtime& runtime, const std::string& name) {
    // Active objects first (as Find), then inactive ones, so "active" checks can see them.
    if (engine::GameObject* active = runtime.Find(name)) return active;
    // Templates and objects already due for destruction are skipped, so a prefab or a dying object
    // cannot satisfy a check.
    for (const auto& object : runtime.objects()) {
        if (!object->isTemplate() && !object->destroyRequested() && object->name == name)
            return object.get();
    }
    return nullptr;
}

// The tolerance scales with `b`, the expected value, and does not drop below 1e-4: expecting 50
// allows 0.005 either way, expecting 0.5 allows 0.0001. Swapping the arguments can change the
// result near the limit.
bool NumbersEqual(double a, double b) {
    return std::abs(a - b) <= 1e-4 * std::max(1.0, std::abs(b));
}

// Compares `actual` with the expectation's equals / lt / gt / contains.
bool Compare(const json& actual, const json& expect, std::string& why) {
    // "equals" is looked at first and settles the comparison whenever it is present. A plain
    // mismatch leaves `why` empty; the report then shows the actual value beside the expectation.
    if (expect.contains("equals")) {
        const json& want = expect["equals"];
        // Both sides go through double, so an integer 2 equals 2.0 and a float setting equals its
        // decimal spelling within the tolerance.
        if (actual.is_number() && want.is_number())
            return NumbersEqual(actual.get<double>(), want.get<double>());
        // Arrays of the same length are compared element by element so that numbers inside them,
        // such as a vector's parts, get the tolerance too. Arrays of different lengths drop to the
        // exact comparison below and fail.
        if (actual.is_array() && want.is_array() && actual.size() == want.size()) {
            for (size_t i = 0; i < want.size(); ++i) {
                json a = actual[i], w = want[i];
                // Wrapping the element as an expectation of its own lets Compare call itself,
                // which also covers arrays within arrays.
                json wrap = {{"equals", w}};
                if (!Compare(a, wrap, why)) return false;
            }
            return true;
        }
        // Strings, booleans, null, objects and values of different types must match exactly;
        // numbers inside an object get no tolerance.
        return actual == want;
    }
    // A case-sensitive substring search. A value that is not a string fails instead of being
    // converted.
    if (expect.contains("contains")) {
        return actual.is_string() &&
               actual.get<std::string>().find(expect["contains"].get<std::string>()) !=
                   std::string::npos;
    }
    // Both bounds are strict and have no tolerance: an actual 2 fails against "gt": 2.
    for (const char* op : {"lt", "gt"}) {
        if (!expect.contains(op)) continue;
        if (!actual.is_number()) {
            why = "not a number";
            return false;
        }
        const double a = actual.get<double>(), b = expect[op].get<double>();
        return std::string(op) == "lt" ? a < b : a > b;
    }
    // With no operator to apply the comparison fails, so an expectation cannot pass by saying
    // nothing.
    return false;
}

// Plays one scenario. Run walks the steps in order: expectations go to Expect, which looks at the
// state and runs no frame, and the others to Do, which queues input or acts on the runtime
// directly. Game time advances only through RunFrames, so frame counting, the hooks and stopping
// are handled in one place.
class Runner {
public:
    // Keeps references to all three arguments, so they must outlive the runner.
    Runner(engine::Runtime& runtime, const Scenario& scenario, const ScenarioHooks& hooks)
        : runtime_(runtime), scenario_(scenario), hooks_(hooks) {}

    json Run() {
        // Must come before the first step: the input steps and the bot write through this pointer,
        // which is null until now.
        script_ = &runtime_.Get<engine::Input>().UseScript();
        json expectations = json::array();
        json stepErrors = json::array();
        bool passed = true;
        // A failed step or expectation does not end the loop; later steps still run against
        // whatever state it left. Only a stop from the afterFrame hook ends it early.
        for (size_t i = 0; i < scenario_.steps.size() && !stopped_; ++i) {
            const ScenarioStep& step = scenario_.steps[i];
            // One mark per step, taken before the step does anything, so that index k holds the
            // log position at which step k began. Lines written by step k itself therefore count
            // as "since" k. Skipping the push for some kinds of step would shift the indices.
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
                // Besides the report entry, the failure goes to the game's log, where a later log
                // expectation can find it by the step's path or the error text.
                runtime_.log.Error(fmt::format("scenario {}: {}", step.path, error));
            }
        }
        json report;
        report["scenario"] = scenario_.file;
        // A stopped run does not pass even if every expectation reached so far held, since later
        // ones may not have been checked.
        if (stopped_) {
            passed = false;
            report["stopped"] = "the run was stopped before its last step";
        }
        report["passed"] = passed;
        report["expectations"] = std::move(expectations);
        report["stepErrors"] = std::move(stepErrors);
        // Moved out, which leaves the member without its entries: a runner is good for one Run.
        report["botSteps"] = std::move(botSteps_);
        json log = json::array();
        for (const engine::LogLine& line : runtime_.log.Lines()) {
            log.push_back({{"level", engine::LogLevelName(line.level)}, {"text", line.text}});
        }
        report["log"] = std::move(log);
        // From here on the report describes the end of the run. The values under "expectations"
        // were recorded when each was checked and may differ from these.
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
    // Runs up to `n` frames; zero or less runs none. onFrame comes before the game's step and
    // afterFrame after it. A frame after which the hook asks to stop has already been stepped and
    // counted, and the frames left over are dropped.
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
        // Time is counted as frames times dt, not read from the runtime, so a game paused with a
        // time scale of 0 still reaches the timeout.
        const double start = static_cast<double>(framesRun_) * scenario_.dt;
        while (!stopped_) {
            // "until": the step is over once that object is shown (an offer, a button).
            if (!step.object.empty()) {
                // Looked at before the bot acts, so a step whose object is already shown succeeds
                // without running a frame, and it takes precedence over a bot failure or a timeout
                // in the same round.
                if (engine::GameObject* shown = runtime_.Find(step.object);
                    shown && shown->activeInHierarchy())
                    break;
            }
            // The bot decides before the frame is stepped, so that frame can sample the input it
            // asks for. A task that fails on its first tick costs no frame.
            const Bot::Status status = bot_->Tick(scenario_.dt);
            if (status == Bot::Status::Done) break;
            if (status == Bot::Status::Failed) {
                // The message is fetched before Release, so it describes the bot as it was when it
                // gave up. Every way out of this method releases the bot's input, or held controls
                // could leak into the next step.
                error = bot_->failure();
                bot_->Release();
                return false;
            }
            // Tested after the tick, so the bot gets a last chance at the limit. With a timeout of
            // 0.5 s and 60 frames a second it is ticked 31 times and 30 frames run before the step
            // fails.
            if (static_cast<double>(framesRun_) * scenario_.dt - start >= step.timeout) {
                error = fmt::format("not done after {:g} s: {}", step.timeout, bot_->Situation());
                bot_->Release();
                return false;
            }
            RunFrames(1);
        }
        // Reached when the task is done, when the "until" object is shown, or when the run was
        // stopped. A stop is not reported as this step's error; Run fails the whole run for it.
        bot_->Release();
        return true;
    }

    // Hands the bot its task, lets RunBot play it and records how it went. Returns false with
    // `error` filled in when the bot fails or runs out of time.
    bool DoBot(const ScenarioStep& step, std::string& error) {
        // Made at the first bot step and kept for the later ones, so scenarios without bot steps
        // never create it. It uses the same script as the other input steps.
        if (!bot_) bot_ = std::make_unique<Bot>(runtime_, *script_);
        switch (step.kind) {
            case Kind::WalkTo:
                // For this kind `value` holds the step's "within" distance.
                bot_->WalkTo(step.goals, static_cast<float>(step.value));
                break;
            case Kind::DriveTo:
                bot_->DriveTo(step.goals, step.drive);
                break;
            case Kind::Follow:
                // Following and aiming take a single target, so `goals` must hold at least one
                // entry; further ones are ignored.
                bot_->Follow(step.goals.front(), step.follow);
                break;
            case Kind::AimAt:
            case Kind::ShootAt:
                // Aiming and shooting differ only in the third argument. `name` carries the fire
                // button, which the parser sets to "FireButton" when the step shown in the tests
                // names none.
                bot_->AimAt(step.goals.front(), step.part, step.kind == Kind::ShootAt, step.name);
                break;
            case Kind::TapButton:
                bot_->TapButton(step.name);
                break;
            default:
                return false;
        }
        const int64_t startFrame = framesRun_;
        // The bot is shared between steps, so the step's own number of plans is the difference
        // from this count, taken once the task has been set.
        const int plansBefore = bot_->plans();
        const bool done = RunBot(step, error);
        // How the bot got on, for whoever tunes a scenario: game seconds, paths planned, and
        // how well it kept to its route or its distance band.
        json played = {{"path", step.path},
                       {"seconds", static_cast<double>(framesRun_ - startFrame) * scenario_.dt},
                       {"plans", bot_->plans() - plansBefore}};
        // Only meaningful when a corridor width was asked for, so it is left out of the report
        // otherwise.
        if (step.kind == Kind::DriveTo && step.drive.stayWithin > 0.0f)
            played["longestOffRouteSeconds"] = bot_->longestOffRouteSeconds();
        if (step.kind == Kind::Follow) {
            played["inBandSeconds"] = bot_->followInBandSeconds();
            played["longestOutOfBandSeconds"] = bot_->followLongestOutSeconds();
        }
        // Recorded before the result is looked at, so failed steps appear in "botSteps" as well as
        // in "stepErrors".
        botSteps_.push_back(std::move(played));
        if (!done) return false;
        // A tap is down in one frame and up, pressing the button, in the next.
        if (step.kind == Kind::TapButton) RunFrames(2);
        return true;
    }
    // Rounds up, so a wait is not cut short by a part frame: at 60 frames a second 0.5 s gives 30
    // frames and 0.51 s (30.6) gives 31. Taking off a millionth of a frame keeps a quotient such
    // as 30.0000005 from costing an extra frame. Zero seconds give zero frames.
    int64_t FramesFor(double seconds) const {
        return static_cast<int64_t>(std::ceil(seconds / static_cast<double>(scenario_.dt) - 1e-6));
    }
    // The script clock of the next frame to be sampled, a hair early so that the entry
    // starts in that frame whatever the rounding.
    double NextFrameTime() const {
        // Before the first frame the clock has nothing to advance from, so entries start at 0;
        // after that the next frame lies one dt beyond the clock.
        return (framesRun_ == 0 ? 0.0 : script_->clock() + static_cast<double>(scenario_.dt)) -
               1e-6;
    }

    // Carries out any step but an expectation. Input steps queue their entry first and run frames
    // second, because NextFrameTime refers to the frame about to run; in the other order the entry
    // would start after the step's own frames.
    bool Do(const ScenarioStep& step, std::string& error) {
        switch (step.kind) {
            case Kind::Wait:
                RunFrames(FramesFor(step.seconds));
                return true;
            case Kind::Frames:
                RunFrames(step.frames);
                return true;
            case Kind::Key:
                script_->HoldKey(step.key, NextFrameTime(), step.seconds);
                // A hold of no length, or one shorter than a frame, still gets one frame in which
                // the game can sample it.
                RunFrames(std::max<int64_t>(1, FramesFor(step.seconds)));
                return true;
            case Kind::Pad:
                // All buttons and axes are queued before any frame runs, so they share a start
                // time and act together as one chord.
                for (engine::PadButton button : step.padButtons)
                    script_->HoldPadButton(button, NextFrameTime(), step.seconds);
                for (const auto& [axis, value] : step.padAxes)
                    script_->SetPadAxis(axis, value, NextFrameTime(), step.seconds);
                RunFrames(std::max<int64_t>(1, FramesFor(step.seconds)));
                return true;
            case Kind::Axis:
                script_->SetAxis(step.name, static_cast<float>(step.value), NextFrameTime(),
                                 step.seconds);
                RunFrames(std::max<int64_t>(1, FramesFor(step.seconds)));
                return true;
            case Kind::Touch:
                // Each touch or tap takes a fresh finger number, so the game does not see a new
                // touch as the continuation of an earlier one.
                script_->Touch(nextFinger_++, {step.from[0], step.from[1]},
                               {step.to[0], step.to[1]}, NextFrameTime(), step.seconds);
                // Down, the slide, and the frame that reports the lift.
                RunFrames(FramesFor(step.seconds) + 2);
                return true;
            case Kind::Tap:
                // Two frames: one with the finger down and one that reports the lift.
                script_->Tap({step.from[0], step.from[1]}, NextFrameTime(), nextFinger_++);
                RunFrames(2);
                return true;
            case Kind::Accelerometer:
                // Runs no frame: the reading takes effect from the next frame that a later step
                // runs.
                script_->SetAcceleration({step.from[0], step.from[1], step.from[2]},
                                         NextFrameTime());
                return true;
            case Kind::Press:
                return Press(step, error);
            case Kind::Call:
                return Call(step, error);
            case Kind::Move: {
                // Only active objects can be moved. The position is set at once and no frame runs,
                // so an expectation straight after sees the object there before physics or scripts
                // have had a turn.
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
                // A run without a window fails the step instead of skipping it, so a missing
                // picture does not go unnoticed.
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

    // Presses the button through the UI at once, without scripted input or a frame, unlike
    // TapButton, where the bot plays the tap. A missing object, a missing Button and a refused
    // press each give their own error.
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
        // An unknown type name leaves this null, which equals no component's type, so the search
        // ends in the ordinary "has no" error.
        const engine::ComponentType* type =
            runtime_.Get<engine::ComponentRegistry>().Find(typeName);
        // Types are compared by address, so only components whose type is this very registry entry
        // match. Components due for destruction are passed over.
        auto matches = [&](const engine::GameObject& object) -> engine::Component* {
            for (const auto& c : object.components()) {
                if (&c->type() == type && !c->destroyRequested()) return c.get();
            }
            return nullptr;
        };
        if (!objectName.empty()) {
            // A named object may be inactive, whereas the search without a name below looks at
            // active objects only. Just the first object of that name is examined, even if another
            // one has the component.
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
        // The member must name an operation of this type; a missing component is the only failure
        // reported from here. Runs no frame, so later expectations see the direct effect of the
        // call.
        component->type().FindOperation(step.member)->call(*component, step.argument);
        return true;
    }

    bool Set(const ScenarioStep& step, std::string& error) {
        engine::Component* component = FindComponent(step.name, step.object, error);
        if (!component) return false;
        std::string reason;
        // Unknown fields and unsuitable values come back as a reason, which is prefixed with the
        // type and field as the step names them.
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
        // Filled in as the check proceeds, so a failed check still reports which camera was used
        // and, once projected, where the point landed.
        actual = {{"camera", camera->gameObject().name}};
        if (!camera->WorldToScreenPoint(point, width, height, screen)) {
            why = "behind the camera";
            return false;
        }
        actual["screen"] = {std::round(screen.x), std::round(screen.y)};
        // The margin is given for a screen 720 pixels high and scales with the real height: 10
        // becomes 15 on a screen 1080 high. The same scenario thus asks for the same share of the
        // view at any resolution.
        const float margin = static_cast<float>(step.margin) * height / 720.0f;
        const engine::Rect around{screen.x - margin, screen.y - margin, 2.0f * margin,
                                  2.0f * margin};
        // The whole square has to fit, not just the point; touching the edge is allowed.
        if (around.x < 0.0f || around.y < 0.0f || around.x + around.width > width ||
            around.y + around.height > height) {
            why = "off the screen";
            return false;
        }
        // Strict comparisons: rectangles that merely share an edge do not overlap. With a margin
        // of 0 the square is a point, which still counts as covered when it lies inside `r`.
        // Callers must pass `r` in the same pixel space as the projected point.
        auto overlaps = [&](const engine::Rect& r) {
            return r.x < around.x + around.width && around.x < r.x + r.width &&
                   r.y < around.y + around.height && around.y < r.y + r.height;
        };
        for (const engine::UiDrawItem& item : runtime_.Get<engine::Ui>().DrawList()) {
            // Only filled rectangles of at least half opacity hide the object; other kinds of draw
            // item, text among them, and fainter panels are ignored.
            if (item.kind != engine::UiDrawItem::Kind::Rect || item.color.a < 0.5f) continue;
            if (!overlaps(item.rect)) continue;
            why = "under the HUD's " + (item.object ? item.object->name : std::string("widget"));
            return false;
        }
        for (const auto& other : runtime_.objects()) {
            const engine::Camera* map = other->GetComponent<engine::Camera>();
            if (!map || !map->showsMapMarkers || !map->isActiveAndEnabled()) continue;
            // The camera's rect is a fraction of the screen, with z and w as its width and height:
            // a z of 0.25 on a screen 1280 wide covers 320 pixels.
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

    // Checks one expectation against the present state, without running a frame. `step.name`
    // selects the check. The result holds the expectation as written, the actual value and, where
    // there is one, the reason for failing.
    json Expect(const ScenarioStep& step) {
        const json& e = step.asWritten["expect"];
        json result = {
            {"expect", e}, {"frame", runtime_.time.frameCount}, {"time", runtime_.time.time}};
        json actual;
        // Starts as failed and `actual` as null, so a branch that finds nothing to look at fails
        // the check by itself.
        bool ok = false;
        std::string why;
        const std::string& check = step.name;
        if (check == "log") {
            // `sinceStep` must be the index of a step that has already begun, as it indexes
            // stepMarks_; a negative value searches the whole log.
            const bool found =
                step.sinceStep >= 0
                    ? runtime_.log.ContainsSince(stepMarks_[static_cast<size_t>(step.sinceStep)],
                                                 step.argument)
                    : runtime_.log.Contains(step.argument);
            // Passes when the line is found and wanted, or not found and meant to be absent.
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
                // Text on an inactive object can still pass, so the report notes that the player
                // could not see it.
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
            // The enabled switch belongs to every component and need not be a listed field, so it
            // is read directly. A type that declares a field of that name has the field read
            // instead.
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
                // No match is a valid count of 0 here, not an error, so a check can assert that
                // nothing with the tag or name is left.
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
                // The limit is inclusive, and the distance is measured in all three dimensions, so
                // height counts as well.
                ok = distance <= step.value;
            }
        } else if (check == "onScreen") {
            ok = InView(step, actual, why);
        }
        result["passed"] = ok;
        result["actual"] = actual;
        // Can be absent on a failed check: when a value was read but did not match, "actual"
        // beside "expect" tells the story.
        if (!why.empty()) result["reason"] = why;
        return result;
    }

    engine::Runtime& runtime_;
    const Scenario& scenario_;
    const ScenarioHooks& hooks_;
    // Frames run by this scenario, not the runtime's own frame count, which need not start at 0.
    int64_t framesRun_ = 0;
    int nextFinger_ = 1;
    // Owned by the runtime's Input; set at the start of Run.
    engine::ScriptedInput* script_ = nullptr;
    std::unique_ptr<Bot> bot_;
    json botSteps_ = json::array();
    bool stopped_ = false;             // the window closed: the remaining steps are not run
    std::vector<uint64_t> stepMarks_;  // the log's Written() as each step began
};

}  // namespace

// Each call gets a fresh runner, so finger numbers, marks and the bot do not carry over. The
// runtime does: a second scenario starts from the state the first one left.
json RunScenario(engine::Runtime& runtime, const Scenario& scenario, const ScenarioHooks& hooks) {
    return Runner(runtime, scenario, hooks).Run();
}

}  // namespace app
