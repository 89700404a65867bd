// The settings store's file: opened (or set aside and salvaged), read and written.
#include "engine/core/runtime.h"
#include "engine/services/frame_services.h"
#include "engine/storage/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto scratch = fuzz::FreshScratch();
    fuzz::WriteFile(scratch / "settings.sqlite", fuzz::Text(data, size));
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    auto& settings = runtime.Get<engine::Settings>();
    settings.Open(scratch);
    for (const auto& entry : settings.Entries()) settings.GetInt(entry.key);
    settings.SetInt("Money", settings.GetInt("Money") + 1);
    return 0;
}
