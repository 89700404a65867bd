// A scenario file, checked against the game's types and build list.
#include "app/scenario.h"
#include "engine/assets/assets.h"
#include "engine/core/json_text.h"
#include "engine/core/runtime.h"
#include "fuzz/fuzz_support.h"

// Rejects malformed JSON before paying for a runtime. The content path is worked out once per
// process, but each parsed input gets a new runtime, with Install called before the scenario is
// checked against it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nlohmann::json root;
    engine::JsonTextError bad;
    if (!engine::ParseJsonText(fuzz::Text(data, size), root, bad)) return 0;
    static const std::filesystem::path content = fuzz::GameContent();
    auto runtime = fuzz::MakeRuntime(content);
    std::string error;
    runtime->Get<engine::Assets>().Install(error);
    app::ParseScenario(root, "fuzz.json", *runtime, error);
    return 0;
}
