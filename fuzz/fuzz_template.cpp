// A template file, instantiated by a scene.
#include "engine/assets/assets.h"
#include "engine/core/runtime.h"
#include "fuzz/fuzz_support.h"

// Puts the input where a fixed scene can name it as a template, twice, so that one file is
// instantiated more than once in the same scene. A frame is stepped only if the scene loads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto scratch = fuzz::FreshScratch();
    fuzz::WriteFile(scratch / "templates" / "Fuzz.json", fuzz::Text(data, size));
    fuzz::WriteFile(scratch / "scenes" / "Scene.json",
                    R"({"objects": [{"template": "Fuzz"}, {"template": "Fuzz"}]})");
    auto runtime = fuzz::MakeRuntime(scratch);
    runtime->Get<engine::Assets>().InstallSceneSource();
    if (runtime->scenes.LoadNow("Scene")) runtime->Step(1.0f / 60.0f);
    return 0;
}
