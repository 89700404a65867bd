/*
 * Turns raw input frames into JSON and back. Writing skips fields that are at their defaults, and
 * reading overlays the fields it finds on a default frame, so both directions depend on the same
 * defaults. The reading helpers test a value's type before converting it and throw a ReadError
 * with its JSON path; InputFrameFromJson turns that into a false return and an error text. Both
 * public readers fill a local result first, so the caller's data changes on success alone.
 */
#include "engine/input/input_record.h"

#include <cmath>
#include <optional>

#include <fmt/format.h>

namespace engine {
namespace {

using nlohmann::json;

// Indexed by the value of TouchPhase in both directions, so the order must follow the enum. The
// loop in ReadFrame counts to 5 as well: a new phase needs a name here, a larger bound there and a
// place in the error text.
constexpr const char* kPhaseNames[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};

// Thrown by the helpers below and caught in InputFrameFromJson. `path` is the full path of the
// offending value, such as /0/keysHeld/0, and `message` reads on from it after a colon.
struct ReadError {
    std::string path;
    std::string message;
};

json Pair(const Vector2& v) {
    return json::array({v.x, v.y});
}

Vector2 ReadPair(const json& value, const std::string& path) {
    // The types are tested first because get<float>() on a string would throw the JSON library's
    // own exception, which InputFrameFromJson does not catch. Integers count as numbers, so [3, 4]
    // is accepted.
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) {
        throw ReadError{path, "must be [x, y]"};
    }
    return {value[0].get<float>(), value[1].get<float>()};
}

// A set of keys or pad buttons, written as its members' names in enum order (the keys' is
// their names' order, as recordings have always listed them).
template <class Set, class FromName>
Set ReadNames(const json& value, const std::string& path, FromName fromName, const char* what) {
    if (!value.is_array()) throw ReadError{path, fmt::format("must be an array of {} names", what)};
    Set set;
    for (size_t i = 0; i < value.size(); ++i) {
        // A value that is not a string ends as an empty optional, like an unknown name, and gets
        // the same error with its index in the path: for ["south", "jump"] under /0/padHeld that
        // is /0/padHeld/1. The string test must come first, since get_ref throws on other types.
        const auto member =
            value[i].is_string() ? fromName(value[i].get_ref<const std::string&>()) : std::nullopt;
        if (!member)
            throw ReadError{fmt::format("{}/{}", path, i), fmt::format("is not a {} name", what)};
        set.set(*member);
    }
    return set;
}

template <class Set, class Name>
json Names(const Set& set, Name name) {
    json out = json::array();
    set.ForEach([&](auto member) { out.push_back(name(member)); });
    return out;
}

uint8_t ReadButtons(const json& value, const std::string& path) {
    if (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 255) {
        throw ReadError{path, "must be a button bit mask 0..255"};
    }
    return static_cast<uint8_t>(value.get<int>());
}

int ReadInt(const json& value, const std::string& path, int min) {
    // Compared as 64 bits before narrowing: 3000000000 is above INT32_MAX (2147483647) and is
    // refused here, where a direct get<int>() would have changed its value.
    if (!value.is_number_integer() || value.get<int64_t>() < min ||
        value.get<int64_t>() > INT32_MAX) {
        throw ReadError{path, fmt::format("must be a whole number of at least {}", min)};
    }
    return value.get<int>();
}

// Walks the keys present in the object, not the fields of InputFrame. A missing field thus keeps
// its default, and a key that matches no branch is an error, so a misspelled name cannot pass
// unnoticed. A throw leaves `frame` half filled, so the caller must pass a scratch frame.
void ReadFrame(const json& in, InputFrame& frame, const std::string& path) {
    if (!in.is_object()) throw ReadError{path, "a frame must be an object"};
    frame = InputFrame{};
    for (const auto& [key, value] : in.items()) {
        const std::string at = path + "/" + key;
        if (key == "deltaTime") {
            if (!value.is_number() || value.get<double>() < 0)
                throw ReadError{at, "must be a number >= 0"};
            frame.deltaTime = value.get<float>();
        } else if (key == "screen") {
            const Vector2 size = ReadPair(value, at);
            // Tested before the casts, which drop the fraction: [800.9, 600] becomes 800 by 600,
            // and a value such as 0.5 cannot turn into a size of 0.
            if (size.x < 1 || size.y < 1) throw ReadError{at, "sizes must be at least 1"};
            frame.screenWidth = static_cast<int>(size.x);
            frame.screenHeight = static_cast<int>(size.y);
        } else if (key == "touches") {
            if (!value.is_array()) throw ReadError{at, "must be an array"};
            for (size_t i = 0; i < value.size(); ++i) {
                const json& t = value[i];
                const std::string tp = fmt::format("{}/{}", at, i);
                if (!t.is_object()) throw ReadError{tp, "a touch must be an object"};
                Touch touch;
                touch.fingerId = t.contains("fingerId")
                                     ? ReadInt(t["fingerId"], tp + "/fingerId", INT32_MIN)
                                     : 0;
                if (t.contains("position"))
                    touch.position = ReadPair(t["position"], tp + "/position");
                if (t.contains("deltaPosition"))
                    touch.deltaPosition = ReadPair(t["deltaPosition"], tp + "/deltaPosition");
                // Kept as JSON and compared with the names directly, so a phase of the wrong type,
                // such as 3, matches nothing and gets the same error as an unknown word.
                const json phase = t.value("phase", json("Began"));
                bool known = false;
                for (int p = 0; p < 5; ++p) {
                    if (phase == kPhaseNames[p]) {
                        touch.phase = static_cast<TouchPhase>(p);
                        known = true;
                    }
                }
                if (!known)
                    throw ReadError{tp + "/phase",
                                    "must be Began, Moved, Stationary, Ended or Canceled"};
                frame.touches.push_back(touch);
            }
        } else if (key == "keysHeld" || key == "keysDown" || key == "keysUp") {
            KeySet& keys = key == "keysHeld"   ? frame.keysHeld
                           : key == "keysDown" ? frame.keysDown
                                               : frame.keysUp;
            keys = ReadNames<KeySet>(value, at, KeyFromName, "key");
        } else if (key == "padHeld" || key == "padDown" || key == "padUp") {
            PadButtonSet& buttons = key == "padHeld"   ? frame.padHeld
                                    : key == "padDown" ? frame.padDown
                                                       : frame.padUp;
            buttons = ReadNames<PadButtonSet>(value, at, PadButtonFromName, "gamepad button");
        } else if (key == "padAxes") {
            if (!value.is_object())
                throw ReadError{at, "must be an object of gamepad axis names to numbers"};
            for (const auto& [name, number] : value.items()) {
                const std::optional<PadAxis> axis = PadAxisFromName(name);
                if (!axis) throw ReadError{at + "/" + name, "is not a gamepad axis"};
                if (!number.is_number() || std::abs(number.get<double>()) > 1.0)
                    throw ReadError{at + "/" + name, "must be a number from -1 to 1"};
                frame.padAxes[static_cast<size_t>(*axis)] = number.get<float>();
            }
        } else if (key == "mousePosition") {
            frame.mousePosition = ReadPair(value, at);
        } else if (key == "mouseDelta") {
            frame.mouseDelta = ReadPair(value, at);
        } else if (key == "mouseHeld") {
            frame.mouseHeld = ReadButtons(value, at);
        } else if (key == "mouseDown") {
            frame.mouseDown = ReadButtons(value, at);
        } else if (key == "mouseUp") {
            frame.mouseUp = ReadButtons(value, at);
        } else if (key == "acceleration") {
            if (!value.is_array() || value.size() != 3 || !value[0].is_number() ||
                !value[1].is_number() || !value[2].is_number()) {
                throw ReadError{at, "must be [x, y, z]"};
            }
            frame.acceleration = {value[0].get<float>(), value[1].get<float>(),
                                  value[2].get<float>()};
        } else if (key == "axisValues") {
            if (!value.is_object())
                throw ReadError{at, "must be an object of axis names to numbers"};
            // The library's objects iterate in key order, which gives axisValues the sorting
            // InputFrame asks for without a sort here. Names are not checked against the existing
            // axes, and the values have no range limit.
            for (const auto& [axis, number] : value.items()) {
                if (!number.is_number()) throw ReadError{at + "/" + axis, "must be a number"};
                frame.axisValues.emplace_back(axis, number.get<float>());
            }
        } else {
            throw ReadError{at, "is not a field of an input frame"};
        }
    }
}

}  // namespace

// Builds the sparse form that ReadFrame expands again. The defaults come from a fresh InputFrame,
// so changing one in the struct also changes what existing recordings mean where they leave that
// field out.
json InputFrameToJson(const InputFrame& frame) {
    const InputFrame defaults;
    json out = json::object();
    // Floats are written as doubles of the same value, so they read back bit for bit.
    out["deltaTime"] = frame.deltaTime;
    // One differing dimension is enough to write both, since the reader takes the size as a pair:
    // 1920 by 720 becomes [1920, 720] though 720 is the default.
    if (frame.screenWidth != defaults.screenWidth || frame.screenHeight != defaults.screenHeight) {
        out["screen"] = json::array({frame.screenWidth, frame.screenHeight});
    }
    if (!frame.touches.empty()) {
        json touches = json::array();
        for (const Touch& touch : frame.touches) {
            touches.push_back({{"fingerId", touch.fingerId},
                               {"position", Pair(touch.position)},
                               {"deltaPosition", Pair(touch.deltaPosition)},
                               {"phase", kPhaseNames[static_cast<int>(touch.phase)]}});
        }
        out["touches"] = std::move(touches);
    }
    if (!frame.keysHeld.empty()) out["keysHeld"] = Names(frame.keysHeld, KeyName);
    if (!frame.keysDown.empty()) out["keysDown"] = Names(frame.keysDown, KeyName);
    if (!frame.keysUp.empty()) out["keysUp"] = Names(frame.keysUp, KeyName);
    if (frame.mousePosition != defaults.mousePosition)
        out["mousePosition"] = Pair(frame.mousePosition);
    if (frame.mouseDelta != defaults.mouseDelta) out["mouseDelta"] = Pair(frame.mouseDelta);
    if (frame.mouseHeld) out["mouseHeld"] = frame.mouseHeld;
    if (frame.mouseDown) out["mouseDown"] = frame.mouseDown;
    if (frame.mouseUp) out["mouseUp"] = frame.mouseUp;
    if (frame.acceleration != defaults.acceleration) {
        out["acceleration"] =
            json::array({frame.acceleration.x, frame.acceleration.y, frame.acceleration.z});
    }
    if (!frame.padHeld.empty()) out["padHeld"] = Names(frame.padHeld, PadButtonName);
    if (!frame.padDown.empty()) out["padDown"] = Names(frame.padDown, PadButtonName);
    if (!frame.padUp.empty()) out["padUp"] = Names(frame.padUp, PadButtonName);
    if (frame.padAxes != defaults.padAxes) {
        json axes = json::object();
        // Axes at 0 are skipped one by one; the reader starts from an array of zeros, which puts
        // them back.
        for (int a = 0; a < kPadAxisCount; ++a) {
            const float value = frame.padAxes[static_cast<size_t>(a)];
            if (value != 0.0f) axes[std::string(PadAxisName(static_cast<PadAxis>(a)))] = value;
        }
        out["padAxes"] = std::move(axes);
    }
    if (!frame.axisValues.empty()) {
        json axes = json::object();
        for (const auto& [axis, value] : frame.axisValues) axes[axis] = value;
        out["axisValues"] = std::move(axes);
    }
    return out;
}

bool InputFrameFromJson(const json& json, InputFrame& frame, std::string& error,
                        const std::string& path) {
    try {
        // Reading into a local leaves `frame` as it was when ReadFrame throws halfway. `path`
        // starts each error path: with /frames/12, a bad mouseUp is reported at
        // /frames/12/mouseUp.
        InputFrame read;
        ReadFrame(json, read, path);
        frame = std::move(read);
        return true;
    } catch (const ReadError& e) {
        error = fmt::format("{}: {}", e.path.empty() ? "/" : e.path, e.message);
        return false;
    }
}

json InputRecordingToJson(const std::vector<InputFrame>& frames) {
    json out = json::array();
    for (const InputFrame& frame : frames) out.push_back(InputFrameToJson(frame));
    return out;
}

bool InputRecordingFromJson(const json& json, std::vector<InputFrame>& frames, std::string& error,
                            const std::string& path) {
    if (!json.is_array()) {
        error =
            fmt::format("{}: a recording must be an array of frames", path.empty() ? "/" : path);
        return false;
    }
    // Each frame is read into its own slot, and the vector is handed over after the last one has
    // passed. The first bad frame ends the loop with `error` already set, its path naming the
    // frame by index, so /1 is the second.
    std::vector<InputFrame> read(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        if (!InputFrameFromJson(json[i], read[i], error, fmt::format("{}/{}", path, i)))
            return false;
    }
    frames = std::move(read);
    return true;
}

}  // namespace engine
