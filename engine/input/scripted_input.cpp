/*
 * Plays a timed script of input into an InputFrame, one Sample call per frame. Entries are queued
 * one by one or through AddFromJson, with times on the script's own clock; Sample advances that
 * clock, writes what is in force into the frame and then drops what is over. Live axes and fingers
 * carry no times: they are changed between Sample calls, and the next call reports them after the
 * script's own. Where scripted entries compete for one value, the one added later wins, so the
 * lists must keep their order.
 */
#include "engine/input/scripted_input.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace engine {
namespace {

// Frame times are sums of float frame lengths: a little slack keeps "at 1.0" from
// slipping a frame.
constexpr double kSlack = 1e-6;

// The test for starts and ends alike, so an entry that ends at 1.5 and one that starts at 1.5 swap
// in the same frame. A clock of 0.9999995 has reached 1.0; 0.9999 has not.
bool Reached(double t, double at) {
    return t + kSlack >= at;
}

}  // namespace

// Sample looks at the pad button first, then the mouse button, then the key, so -1 and nullopt
// mark this as a key hold. The end is exclusive: held from 1.0 for 0.5 seconds with frames every
// 0.25, the key shows at 1.0 and 1.25 and is up at 1.5.
void ScriptedInput::HoldKey(Key key, double start, double seconds) {
    holds_.push_back({key, -1, std::nullopt, start, start + seconds});
}

// Key::Count only fills the key's place and is not read while button is 0 or more. The button must
// be 0 to 7, since Sample shifts it into an 8-bit mask; AddFromJson checks this, other callers
// have to.
void ScriptedInput::HoldMouseButton(int button, double start, double seconds) {
    holds_.push_back({Key::Count, button, std::nullopt, start, start + seconds});
}

void ScriptedInput::HoldPadButton(PadButton button, double start, double seconds) {
    holds_.push_back({Key::Count, -1, button, start, start + seconds});
}

void ScriptedInput::SetPadAxis(PadAxis axis, float value, double start, double seconds) {
    padAxes_.push_back({axis, value, start, start + seconds});
}

// A move has no duration: it is applied once, in the first frame that reaches `at`, and the
// position then stays in the frame.
void ScriptedInput::MoveMouse(const Vector2& position, double at) {
    mouseMoves_.push_back({position, at});
}

void ScriptedInput::SetAxis(std::string_view axis, float value, double start, double seconds) {
    axes_.push_back({std::string(axis), value, start, start + seconds});
}

void ScriptedInput::Touch(int fingerId, const Vector2& from, const Vector2& to, double start,
                          double seconds, bool canceled) {
    TouchEntry entry;
    entry.fingerId = fingerId;
    entry.from = from;
    entry.to = to;
    entry.start = start;
    // A negative duration counts as zero, so the end never comes before the start.
    entry.end = start + std::max(0.0, seconds);
    entry.canceled = canceled;
    touches_.push_back(entry);
}

// Even with no duration a tap spans two Sample calls: the first reports Began, the next Ended,
// both at the same position.
void ScriptedInput::Tap(const Vector2& position, double at, int fingerId) {
    Touch(fingerId, position, position, at, 0.0);
}

void ScriptedInput::SetAcceleration(const Vector3& value, double at) {
    accelerations_.push_back({value, at});
}

void ScriptedInput::SetScreenSize(int width, int height, double at) {
    screens_.push_back({{width, height}, at});
}

// Keeps one value per name. It stays in force in every frame until it is set again or
// ClearLiveAxes is called.
void ScriptedInput::SetLiveAxis(std::string_view axis, float value) {
    for (auto& [name, current] : liveAxes_) {
        if (name == axis) {
            current = value;
            return;
        }
    }
    liveAxes_.emplace_back(std::string(axis), value);
}

void ScriptedInput::ClearLiveAxes() {
    liveAxes_.clear();
}

void ScriptedInput::LiveFingerDown(int fingerId, const Vector2& position) {
    for (const LiveFinger& finger : liveFingers_) {
        // A lifted finger that is still waiting for its Ended report does not count as down, so
        // the same id can start a new touch beside it.
        if (finger.fingerId == fingerId && !finger.lifted) return;  // already down
    }
    LiveFinger finger;
    finger.fingerId = fingerId;
    finger.position = position;
    finger.last = position;
    liveFingers_.push_back(finger);
}

void ScriptedInput::LiveFingerMove(int fingerId, const Vector2& position) {
    for (LiveFinger& finger : liveFingers_) {
        // Only the position changes here; `last` keeps what the previous Sample reported. Several
        // moves between two frames thus become one, with their total as the delta. Moves after the
        // lift are ignored, so Ended keeps the position of the lift.
        if (finger.fingerId == fingerId && !finger.lifted) finger.position = position;
    }
}

void ScriptedInput::LiveFingerUp(int fingerId) {
    for (LiveFinger& finger : liveFingers_) {
        // The finger is only marked here. Sample needs it in the list to report Ended, and removes
        // it afterwards.
        if (finger.fingerId == fingerId) finger.lifted = true;
    }
}

// Turns false as soon as LiveFingerUp is called, before the Ended report has gone out.
bool ScriptedInput::liveFingerDown(int fingerId) const {
    return std::any_of(liveFingers_.begin(), liveFingers_.end(), [&](const LiveFinger& finger) {
        return finger.fingerId == fingerId && !finger.lifted;
    });
}

// Tells whether the timed entries are over; live axes and fingers are not asked. An empty script
// counts as finished.
bool ScriptedInput::finished() const {
    for (const Hold& hold : holds_) {
        if (!Reached(clock_, hold.end)) return false;
    }
    for (const AxisEntry& axis : axes_) {
        if (!Reached(clock_, axis.end)) return false;
    }
    for (const PadAxisEntry& axis : padAxes_) {
        if (!Reached(clock_, axis.end)) return false;
    }
    for (const TouchEntry& touch : touches_) {
        // Time alone does not settle a touch: it is over once its Ended or Canceled report has
        // been written, which can be a frame after its end time.
        if (touch.state != TouchEntry::State::Done) return false;
    }
    auto allApplied = [](const auto& list) {
        return std::all_of(list.begin(), list.end(), [](const auto& item) { return item.applied; });
    };
    return allApplied(mouseMoves_) && allApplied(accelerations_) && allApplied(screens_);
}

void ScriptedInput::Sample(InputFrame& frame, float deltaTime) {
    // The clock reads the time at which this frame begins: 0 in the first one.
    if (started_) clock_ += deltaTime;
    // The first call ignores its deltaTime, so entries at time 0 are due in it.
    started_ = true;
    const double t = clock_;

    // Applies each due item once, in the order added and not by time; if two are due in one frame,
    // the later one added stands. Frame fields written this way are not reset when nothing is due,
    // so the caller should pass the same frame again to keep them.
    auto applyDue = [t](auto& list, auto&& apply) {
        for (auto& item : list) {
            if (!item.applied && Reached(t, item.at)) {
                apply(item.value);
                item.applied = true;
            }
        }
    };
    applyDue(screens_, [&](const std::pair<int, int>& size) {
        frame.screenWidth = size.first;
        frame.screenHeight = size.second;
    });
    // Taken before the moves so that the delta covers all that are due: from x 0, moves to 10 and
    // then 30 in one frame give a delta of 30. With no move due it is zero.
    const Vector2 lastMouse = frame.mousePosition;
    applyDue(mouseMoves_, [&](const Vector2& position) { frame.mousePosition = position; });
    frame.mouseDelta = frame.mousePosition - lastMouse;
    applyDue(accelerations_, [&](const Vector3& value) { frame.acceleration = value; });

    // Held state is rebuilt from nothing each frame, so a release needs no event of its own: the
    // hold just stops being added. Overlapping holds of one key keep it down until the last one
    // ends.
    frame.keysHeld.clear();
    frame.mouseHeld = 0;
    frame.padHeld.clear();
    for (const Hold& hold : holds_) {
        if (!Reached(t, hold.start) || Reached(t, hold.end)) continue;
        if (hold.pad) {
            frame.padHeld.set(*hold.pad);
        } else if (hold.button >= 0) {
            frame.mouseHeld |= static_cast<uint8_t>(1u << hold.button);
        } else {
            frame.keysHeld.set(hold.key);
        }
    }
    // Pad axes with no entry in force read 0, while named axes further down are then absent from
    // axisValues.
    frame.padAxes = {};
    for (const PadAxisEntry& axis : padAxes_) {
        if (Reached(t, axis.start) && !Reached(t, axis.end))
            frame.padAxes[static_cast<size_t>(axis.axis)] = axis.value;  // the later entry wins
    }

    frame.axisValues.clear();
    for (const AxisEntry& axis : axes_) {
        if (!Reached(t, axis.start) || Reached(t, axis.end)) continue;
        auto existing = std::find_if(frame.axisValues.begin(), frame.axisValues.end(),
                                     [&](const auto& entry) { return entry.first == axis.axis; });
        if (existing != frame.axisValues.end()) {
            existing->second = axis.value;  // the later entry wins
        } else {
            frame.axisValues.emplace_back(axis.axis, axis.value);
        }
    }

    // Runs after the scripted axes, so a live value replaces a scripted one of the same name.
    for (const auto& live : liveAxes_) {
        auto existing = std::find_if(frame.axisValues.begin(), frame.axisValues.end(),
                                     [&](const auto& entry) { return entry.first == live.first; });
        if (existing != frame.axisValues.end()) {
            existing->second = live.second;
        } else {
            frame.axisValues.emplace_back(live.first, live.second);
        }
    }

    frame.touches.clear();
    for (TouchEntry& touch : touches_) {
        using State = TouchEntry::State;
        if (touch.state == State::Done) continue;
        if (touch.state == State::Waiting) {
            if (!Reached(t, touch.start)) continue;
            touch.state = State::Down;
            touch.last = touch.from;
            // Began is reported at `from` even if this frame is already past the end. Skipping the
            // rest keeps the closing report for the next frame, so a touch never begins and ends
            // in the same one.
            frame.touches.push_back({touch.fingerId, touch.from, Vector2(0.0f), TouchPhase::Began});
            continue;
        }
        // These values are for the last report, which lands exactly on `to`; they are replaced
        // below while the touch is still under way.
        Vector2 position = touch.to;
        TouchPhase phase = touch.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
        if (!Reached(t, touch.end)) {
            // The division cannot be by zero: a touch with no length has reached its end by now
            // and takes the other branch. From x 0 to 100, starting at 1.0 for 0.5 seconds, the
            // frame at 1.25 gets f = 0.5 and x 50.
            const float f = static_cast<float>((t - touch.start) / (touch.end - touch.start));
            position = touch.from + (touch.to - touch.from) * f;
            phase = position == touch.last ? TouchPhase::Stationary : TouchPhase::Moved;
        } else {
            touch.state = State::Done;
        }
        frame.touches.push_back({touch.fingerId, position, position - touch.last, phase});
        touch.last = position;
    }

    for (LiveFinger& finger : liveFingers_) {
        // A finger put down and lifted between two frames still gets its Began here, without a
        // look at `lifted`; Ended follows in the next frame. Moves made before this first report
        // only shift where it begins.
        if (!finger.began) {
            finger.began = true;
            frame.touches.push_back(
                {finger.fingerId, finger.position, Vector2(0.0f), TouchPhase::Began});
        } else {
            const TouchPhase phase = finger.lifted                    ? TouchPhase::Ended
                                     : finger.position == finger.last ? TouchPhase::Stationary
                                                                      : TouchPhase::Moved;
            frame.touches.push_back(
                {finger.fingerId, finger.position, finger.position - finger.last, phase});
            finger.ended = finger.lifted;
        }
        finger.last = finger.position;
    }
    // `ended` is set only once Ended has been reported, so a lifted finger is not dropped before
    // that.
    std::erase_if(liveFingers_, [](const LiveFinger& finger) { return finger.ended; });
    Prune(t);
}

// Has to run after the frame is filled, as it relies on the touch states and `applied` marks set
// there. It removes just what finished() counts as over, so that answer does not change, and
// erase_if keeps the order of the rest.
void ScriptedInput::Prune(double t) {
    // Entries that are over change nothing any more; a long run (a bot feeding input every
    // frame) would otherwise go through all of them each frame.
    std::erase_if(holds_, [t](const Hold& hold) { return Reached(t, hold.end); });
    std::erase_if(axes_, [t](const AxisEntry& axis) { return Reached(t, axis.end); });
    std::erase_if(padAxes_, [t](const PadAxisEntry& axis) { return Reached(t, axis.end); });
    std::erase_if(touches_,
                  [](const TouchEntry& touch) { return touch.state == TouchEntry::State::Done; });
    auto applied = [](const auto& item) { return item.applied; };
    std::erase_if(mouseMoves_, applied);
    std::erase_if(accelerations_, applied);
    std::erase_if(screens_, applied);
}

namespace {

// Thrown by the helpers below and caught in AddFromJson, which adds the index of the entry to the
// message.
struct EntryError {
    std::string message;
};

// The fallback serves only for a key that is absent; one that is present with another type, null
// included, is refused. With `required` set the fallback is not used.
double Number(const nlohmann::json& entry, const char* key, double fallback,
              bool required = false) {
    auto it = entry.find(key);
    if (it == entry.end()) {
        if (required) throw EntryError{fmt::format("\"{}\" is missing", key)};
        return fallback;
    }
    if (!it->is_number()) throw EntryError{fmt::format("\"{}\" must be a number", key)};
    return it->get<double>();
}

// `key` is used only in the message. Exactly `count` numbers must be there, so callers can index
// the result without checking.
std::vector<float> Numbers(const nlohmann::json& value, const char* key, size_t count) {
    if (!value.is_array() || value.size() != count) {
        throw EntryError{fmt::format("\"{}\" must be an array of {} numbers", key, count)};
    }
    std::vector<float> numbers;
    for (const auto& item : value) {
        if (!item.is_number())
            throw EntryError{fmt::format("\"{}\" must be an array of {} numbers", key, count)};
        numbers.push_back(item.get<float>());
    }
    return numbers;
}

Vector2 Point(const nlohmann::json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end()) throw EntryError{fmt::format("\"{}\" is missing", key)};
    const auto n = Numbers(*it, key, 2);
    return {n[0], n[1]};
}

std::string Text(const nlohmann::json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        throw EntryError{fmt::format("\"{}\" must be a string", key)};
    return it->get<std::string>();
}

}  // namespace

// Returns an empty string on success, else an error that starts with ": " for the whole list or
// "/index: " for one entry. Times are on the script's clock: with offset 2, an entry at 0.5 is due
// at 2.5.
std::string ScriptedInput::AddFromJson(const nlohmann::json& entries, double offset) {
    if (!entries.is_array()) return ": input entries must be an array";
    // Parse into a copy first, so that a refused list adds nothing.
    ScriptedInput parsed;
    for (size_t i = 0; i < entries.size(); ++i) {
        const nlohmann::json& entry = entries[i];
        try {
            if (!entry.is_object()) throw EntryError{"an input entry must be an object"};
            const double at = offset + Number(entry, "at", 0.0);
            const double seconds = Number(entry, "seconds", 0.0);
            if (seconds < 0.0) throw EntryError{"\"seconds\" must not be negative"};
            // The first kind found in this chain decides the entry. If it has both "key" and
            // "mouse", only the key is used.
            if (entry.contains("key")) {
                const std::string name = Text(entry, "key");
                const std::optional<Key> key = KeyFromName(name);
                if (!key) throw EntryError{fmt::format("unknown key name \"{}\"", name)};
                parsed.HoldKey(*key, at, seconds);
            } else if (entry.contains("mouseButton")) {
                const double button = Number(entry, "mouseButton", 0.0, true);
                // The floor test refuses fractions: 2.5 is not equal to 2.
                if (button < 0 || button > 7 || button != std::floor(button)) {
                    throw EntryError{"\"mouseButton\" must be 0 to 7"};
                }
                parsed.HoldMouseButton(static_cast<int>(button), at, seconds);
            } else if (entry.contains("padButton")) {
                const std::string name = Text(entry, "padButton");
                const std::optional<PadButton> button = PadButtonFromName(name);
                if (!button) throw EntryError{fmt::format("unknown gamepad button \"{}\"", name)};
                parsed.HoldPadButton(*button, at, seconds);
            } else if (entry.contains("padAxis")) {
                const std::string name = Text(entry, "padAxis");
                const std::optional<PadAxis> axis = PadAxisFromName(name);
                if (!axis) throw EntryError{fmt::format("unknown gamepad axis \"{}\"", name)};
                const double value = Number(entry, "value", 0.0, true);
                if (value < -1.0 || value > 1.0)
                    throw EntryError{"\"value\" of a gamepad axis must be -1 to 1"};
                parsed.SetPadAxis(*axis, static_cast<float>(value), at, seconds);
            } else if (entry.contains("mouse")) {
                parsed.MoveMouse(Point(entry, "mouse"), at);
            } else if (entry.contains("axis")) {
                parsed.SetAxis(Text(entry, "axis"),
                               static_cast<float>(Number(entry, "value", 0.0, true)), at, seconds);
            } else if (entry.contains("touch")) {
                const double finger = Number(entry, "touch", 0.0, true);
                const Vector2 from = Point(entry, "from");
                // Without "to" the finger rests at `from` for the whole duration.
                const Vector2 to = entry.contains("to") ? Point(entry, "to") : from;
                auto canceled = entry.find("canceled");
                if (canceled != entry.end() && !canceled->is_boolean()) {
                    throw EntryError{"\"canceled\" must be true or false"};
                }
                parsed.Touch(static_cast<int>(finger), from, to, at, seconds,
                             canceled != entry.end() && canceled->get<bool>());
            } else if (entry.contains("tap")) {
                parsed.Tap(Point(entry, "tap"), at, static_cast<int>(Number(entry, "finger", 0.0)));
            } else if (entry.contains("acceleration")) {
                // Indexing a const json object requires the key to exist, which the contains()
                // test has made sure of.
                const auto n = Numbers(entry["acceleration"], "acceleration", 3);
                parsed.SetAcceleration({n[0], n[1], n[2]}, at);
            } else if (entry.contains("screen")) {
                const auto n = Numbers(entry["screen"], "screen", 2);
                // Checked before the conversion to int, which drops the fraction: 0.5 is refused
                // here and would otherwise become 0.
                if (n[0] < 1 || n[1] < 1) throw EntryError{"\"screen\" sizes must be at least 1"};
                parsed.SetScreenSize(static_cast<int>(n[0]), static_cast<int>(n[1]), at);
            } else {
                throw EntryError{
                    "an input entry needs one of \"key\", \"mouseButton\", \"padButton\", "
                    "\"padAxis\", \"mouse\", \"axis\", \"touch\", \"tap\", \"acceleration\", "
                    "\"screen\""};
            }
        } catch (const EntryError& error) {
            // The index counts from 0, so a fault in the third entry reads "/2: ...". Returning
            // here discards `parsed` and leaves the script as it was.
            return fmt::format("/{}: {}", i, error.message);
        }
    }
    // Reached only when every entry was accepted. New entries go behind the queued ones, so they
    // win where both set the same axis; the clock and live input stay as they are.
    auto append = [](auto& to, auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    append(holds_, parsed.holds_);
    append(axes_, parsed.axes_);
    append(padAxes_, parsed.padAxes_);
    append(touches_, parsed.touches_);
    append(mouseMoves_, parsed.mouseMoves_);
    append(accelerations_, parsed.accelerations_);
    append(screens_, parsed.screens_);
    return {};
}

}  // namespace engine
