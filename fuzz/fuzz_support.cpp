/*
 * Prepares the folder, files and runtime that a harness needs for one input. The usual order is to
 * empty the scratch folder, write the input into it and then make a runtime that reads from it.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio.h"
#include "engine/core/runtime.h"
#include "engine/services/frame_services.h"
#include "game/register.h"

namespace fuzz {

std::filesystem::path FreshScratch() {
    // The process id keeps harnesses running side by side out of each other's folders. Within a
    // process the path stays the same, so a new call deletes what the previous one returned.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("backstreets-fuzz-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path GameContent() {
    return BACKSTREETS_FUZZ_CONTENT;
}

std::unique_ptr<engine::Runtime> MakeRuntime(const std::filesystem::path& contentRoot) {
    auto runtime =
        std::make_unique<engine::Runtime>(engine::RuntimeOptions{.seed = 1, .echoLog = false});
    engine::CreateFrameServices(*runtime);
    runtime->Get<engine::Audio>().OpenSilent();
    game::RegisterGameComponents(runtime->Get<engine::ComponentRegistry>());
    runtime->Get<engine::Assets>().SetContentRoot(contentRoot);
    return runtime;
}

}  // namespace fuzz
