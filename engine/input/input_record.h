#pragma once
// Recorded input as JSON, for replay files: one object per frame, fields as in InputFrame
// ("touches": [{"fingerId", "position": [x, y], "deltaPosition": [x, y], "phase": "Began"}],
// "keysHeld": ["left shift", "w"], "mouseHeld": 1, "axisValues": {"Horizontal": 1},
// "padHeld": ["south"], "padAxes": {"left y": 0.5, "right trigger": 1}, ...), key and pad
// names as in keys.h. Fields at their defaults may be left out.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/input/input.h"

namespace engine {

nlohmann::json InputFrameToJson(const InputFrame& frame);
// Reads a frame; on a malformed one returns false and sets `error` to "<path>: <reason>",
// with `path` as the frame's JSON path prefix (e.g. "/frames/12").
bool InputFrameFromJson(const nlohmann::json& json, InputFrame& frame, std::string& error,
                        const std::string& path = "");

nlohmann::json InputRecordingToJson(const std::vector<InputFrame>& frames);
bool InputRecordingFromJson(const nlohmann::json& json, std::vector<InputFrame>& frames,
                            std::string& error, const std::string& path = "");

}  // namespace engine
