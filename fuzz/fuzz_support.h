#pragma once
// What the fuzz harnesses share: a scratch folder of this process, the game's content, and a
// fresh runtime with every component type registered (as the game has).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Runtime;
}

namespace fuzz {

// A folder of this process, emptied on every call.
std::filesystem::path FreshScratch();
// Writes `bytes` to `path`, making its folder.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// The game's content folder (the source tree's).
std::filesystem::path GameContent();
// A headless runtime with no log echo, no sound, the game's types registered, and its
// content read from `contentRoot`.
std::unique_ptr<engine::Runtime> MakeRuntime(const std::filesystem::path& contentRoot);

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
