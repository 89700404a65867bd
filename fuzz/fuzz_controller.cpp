// An animator controller file.
#include "engine/animation/controller.h"
#include "fuzz/fuzz_support.h"

// Parses the input straight from memory, without a runtime or scratch folder, and discards the
// result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::AnimatorController::Parse(fuzz::Text(data, size), "fuzz.json", "fuzz");
    return 0;
}
