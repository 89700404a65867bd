/*
 * Turns a recording into JSON text and back. ReadRecording loads the file and leaves the checking
 * to ParseRecording, which stops at the first fault and names its JSON path. WriteRecording
 * produces the same layout, so what one side writes must keep to the rules the other side checks.
 */
#include "app/recording.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "engine/core/json_text.h"

namespace app {
namespace {

constexpr const char* kFormat = "backstreets-recording";
// Written to each file and compared for equality on reading, so raising it makes recordings with
// the old number unreadable.
constexpr int kVersion = 1;

}  // namespace

bool ReadRecording(const std::string& file, Recording& recording, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = file + ": cannot read the file";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return ParseRecording(text.str(), file, recording, error);
}

bool ParseRecording(std::string_view text, const std::string& file, Recording& recording,
                    std::string& error) {
    nlohmann::json root;
    if (engine::JsonTextError bad; !engine::ParseJsonText(text, root, bad)) {
        error = fmt::format("{}: {}: {}", file, bad.where, bad.reason);
        return false;
    }
    // Sets the message and returns false, so a check can report and leave in one statement.
    auto refuse = [&](const std::string& path, const std::string& reason) {
        error = fmt::format("{}: {}: {}", file, path, reason);
        return false;
    };
    if (!root.is_object()) return refuse("/", "a recording is an object");
    if (!root.contains("format") || root["format"] != kFormat)
        return refuse("/format", fmt::format("not a recording (expected \"{}\")", kFormat));
    if (!root.contains("version") || root["version"] != kVersion)
        return refuse("/version", fmt::format("this program reads version {}", kVersion));
    // Filled in place of the caller's recording, which therefore stays unchanged when a later
    // check fails.
    Recording r;
    // The JSON library stores a whole number without a minus sign as unsigned, so 7 passes while
    // -7 and 7.0 are refused.
    if (!root.contains("seed") || !root["seed"].is_number_unsigned())
        return refuse("/seed", "needs a whole number >= 0");
    r.seed = root["seed"].get<uint64_t>();
    if (!root.contains("scene") || !root["scene"].is_string())
        return refuse("/scene", "needs a scene name (\"\" for build index 0)");
    r.scene = root["scene"].get<std::string>();
    if (root.contains("settings")) {
        if (!root["settings"].is_object())
            return refuse("/settings", "settings are an object {\"Key\": number}");
        for (const auto& [key, value] : root["settings"].items()) {
            if (!value.is_number()) return refuse("/settings/" + key, "a setting is a number");
        }
        r.settings = root["settings"];
    }
    if (!root.contains("frameTimes") || !root["frameTimes"].is_array())
        return refuse("/frameTimes", "needs an array of seconds");
    const auto& times = root["frameTimes"];
    for (size_t i = 0; i < times.size(); ++i) {
        // The type test must come first, because get<double> throws on a value that is not a
        // number. The negated comparison would also catch a NaN.
        if (!times[i].is_number() || !(times[i].get<double>() >= 0.0) ||
            !std::isfinite(times[i].get<double>()))
            return refuse(fmt::format("/frameTimes/{}", i),
                          "a frame time is a number of seconds >= 0");
        r.frameTimes.push_back(times[i].get<float>());
    }
    if (root.contains("input")) {
        if (!root["input"].is_array()) return refuse("/input", "input is an array of frames");
        // Frame i of the input belongs to frame time i, so 3 times with 2 input frames cannot be
        // replayed and are refused.
        if (root["input"].size() != r.frameTimes.size())
            return refuse("/input", fmt::format("{} input frames for {} frame times",
                                                root["input"].size(), r.frameTimes.size()));
        r.input = root["input"];
    }
    if (!root.contains("stateHash") || !root["stateHash"].is_string())
        return refuse("/stateHash", "needs the final state hash");
    r.stateHash = root["stateHash"].get<std::string>();
    recording = std::move(r);
    return true;
}

bool WriteRecording(const std::string& file, const Recording& recording, std::string& error) {
    nlohmann::json root;
    root["format"] = kFormat;
    root["version"] = kVersion;
    root["seed"] = recording.seed;
    root["scene"] = recording.scene;
    root["settings"] = recording.settings;
    root["frameTimes"] = recording.frameTimes;
    // A null is left out rather than written, because ParseRecording accepts "input" only as an
    // array or not at all.
    if (!recording.input.is_null()) root["input"] = recording.input;
    root["stateHash"] = recording.stateHash;
    // Written beside the target and renamed over it, so a failed write leaves no half file.
    const std::string partial = file + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        // The -1 puts the JSON on one line, and the replace handler swaps invalid UTF-8 for a
        // replacement character where the default would throw.
        out << root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        // Closing flushes the buffer, so a full disk shows in the stream state before it is
        // tested.
        out.close();
        if (!out) {
            error = "cannot write the recording " + file;
            std::remove(partial.c_str());
            return false;
        }
    }
    if (std::rename(partial.c_str(), file.c_str()) != 0) {
        error = "cannot write the recording " + file;
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace app
