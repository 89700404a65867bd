// The build list (build.json).
#include "engine/assets/assets.h"
#include "engine/core/runtime.h"
#include "fuzz/fuzz_support.h"

// Writes the input as build.json into an emptied folder, makes a runtime on that folder and
// installs from it; a refusal is an ordinary outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto scratch = fuzz::FreshScratch();
    fuzz::WriteFile(scratch / "build.json", fuzz::Text(data, size));
    auto runtime = fuzz::MakeRuntime(scratch);
    std::string error;
    runtime->Get<engine::Assets>().Install(error);
    return 0;
}
