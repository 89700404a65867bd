// A recording, and the input frames it carries.
#include "app/recording.h"
#include "engine/input/input_record.h"
#include "fuzz/fuzz_support.h"

// Parses in two stages: the input frames are read only from a recording that was accepted and
// whose input isn't null. A refusal at either stage ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    app::Recording recording;
    std::string error;
    if (!app::ParseRecording(fuzz::Text(data, size), "fuzz.json", recording, error)) return 0;
    std::vector<engine::InputFrame> frames;
    if (!recording.input.is_null())
        engine::InputRecordingFromJson(recording.input, frames, error, "/input");
    return 0;
}
