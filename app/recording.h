#pragma once
// Recording files (--record / --replay): what a run needs to be played again exactly: its
// seed, start scene, settings at the start, every frame's time and input, and the state
// hash it ended with.
//
//   {"format": "backstreets-recording", "version": 1, "seed": 1, "scene": "",
//    "settings": {"Money": 100}, "frameTimes": [0.0166667, ...], "input": [...],
//    "stateHash": "89ab..."}
//
// "scene" is empty when the run started at build index 0 (or the demo).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

struct Recording {
    uint64_t seed = 1;
    std::string scene;
    nlohmann::json settings = nlohmann::json::object();
    std::vector<float> frameTimes;
    nlohmann::json input;  // the recorded input frames; null when the file has none
    std::string stateHash;
};

// False with "<file>: <JSON path>: <reason>" for a file that is not a sound recording.
bool ReadRecording(const std::string& file, Recording& recording, std::string& error);
// The same for the text of a recording; `file` names it in messages.
bool ParseRecording(std::string_view text, const std::string& file, Recording& recording,
                    std::string& error);
bool WriteRecording(const std::string& file, const Recording& recording, std::string& error);

}  // namespace app
