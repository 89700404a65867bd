// A scene file: read, checked, built and awakened, or refused with its message.
#include "engine/assets/assets.h"
#include "engine/core/runtime.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto scratch = fuzz::FreshScratch();
    fuzz::WriteFile(scratch / "scenes" / "Fuzz.json", fuzz::Text(data, size));
    // Templates and controllers are the game's own, so a scene can name them.
    std::error_code ec;
    std::filesystem::create_directory_symlink(fuzz::GameContent() / "templates",
                                              scratch / "templates", ec);
    std::filesystem::create_directory_symlink(fuzz::GameContent() / "animators",
                                              scratch / "animators", ec);
    auto runtime = fuzz::MakeRuntime(scratch);
    runtime->Get<engine::Assets>().InstallSceneSource();
    if (runtime->scenes.LoadNow("Fuzz")) runtime->Step(1.0f / 60.0f);
    return 0;
}
