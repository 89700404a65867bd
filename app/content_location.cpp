/*
 * Finds the directory that game content is read from and hands it to the runtime's asset store.
 * ContentCandidates builds an ordered list, and FindContentDirectory walks it, taking a directory
 * only if it holds build.json. The two functions share a fixed layout: entry 0 is the flag and
 * entry 1 the environment variable, both kept even when empty, and the searched places start at
 * entry 2.
 */
#include "app/content_location.h"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "engine/assets/assets.h"
#include "engine/core/runtime.h"

namespace app {
namespace {

std::filesystem::path ExecutableDirectory() {
    std::error_code ec;
    // Linux keeps a link to the running program here; where it cannot be read, the empty result
    // drops both places near the executable from the list.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

bool HoldsContent(const std::filesystem::path& directory) {
    std::error_code ec;
    return std::filesystem::is_regular_file(directory / "build.json", ec);
}

}  // namespace

std::vector<std::filesystem::path> ContentCandidates(const std::string& flag) {
    std::vector<std::filesystem::path> candidates;
    candidates.emplace_back(flag);
    const char* variable = std::getenv(kContentEnvironmentVariable);
    candidates.emplace_back(variable ? variable : "");
    if (const std::filesystem::path exeDir = ExecutableDirectory(); !exeDir.empty()) {
        candidates.push_back(exeDir / "content");
        // For an executable in /opt/game/bin this gives /opt/game/share/backstreets/content, the
        // `..` folded away as text without looking at the disk.
        candidates.push_back(
            (exeDir / ".." / "share" / "backstreets" / "content").lexically_normal());
    }
#ifdef BACKSTREETS_SOURCE_CONTENT
    candidates.emplace_back(BACKSTREETS_SOURCE_CONTENT);
#endif
    return candidates;
}

std::filesystem::path FindContentDirectory(const std::string& flag, std::string& error) {
    const std::vector<std::filesystem::path> candidates = ContentCandidates(flag);
    const std::filesystem::path& fromFlag = candidates[0];
    const std::filesystem::path& fromVariable = candidates[1];
    if (!fromFlag.empty()) {
        // Made absolute so that a later change of working directory does not redirect it.
        if (HoldsContent(fromFlag)) return std::filesystem::absolute(fromFlag);
        error = fmt::format("--content {}: no build.json there (not a content directory)",
                            fromFlag.string());
        return {};
    }
    if (!fromVariable.empty()) {
        if (HoldsContent(fromVariable)) return std::filesystem::absolute(fromVariable);
        error = fmt::format("{}={}: no build.json there (not a content directory)",
                            kContentEnvironmentVariable, fromVariable.string());
        return {};
    }
    std::string looked;
    for (size_t i = 2; i < candidates.size(); ++i) {
        if (HoldsContent(candidates[i])) return candidates[i];
        looked += (looked.empty() ? "" : ", ") + candidates[i].string();
    }
    error = fmt::format("no game content found (looked in {}); name it with --content DIR or {}",
                        looked, kContentEnvironmentVariable);
    return {};
}

void UseContentDirectory(engine::Runtime& runtime, const std::filesystem::path& directory) {
    runtime.Get<engine::Assets>().SetContentRoot(directory);
}

}  // namespace app
