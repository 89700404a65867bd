#pragma once
// Where the game's content (scenes, templates, animators, sounds, navmeshes) is read from.
// Never the working directory: the game runs the same from wherever it is started.

#include <filesystem>
#include <string>
#include <vector>

namespace engine {
class Runtime;
}

namespace app {

// The environment variable that names the content directory (the `--content` flag wins).
inline constexpr const char* kContentEnvironmentVariable = "BACKSTREETS_CONTENT";

// The places looked at, in order: `flag` (from --content), $BACKSTREETS_CONTENT, `content`
// beside the executable, `../share/backstreets/content` above it (an installed game), and the
// source tree the executable was built from. An empty entry is skipped.
std::vector<std::filesystem::path> ContentCandidates(const std::string& flag);

// The first candidate that holds a build list (build.json). An explicit choice (the flag or
// the variable) that does not hold one is an error rather than a fall-through, so a typo is
// never hidden by another copy of the content. Empty with `error` set when none fits.
std::filesystem::path FindContentDirectory(const std::string& flag, std::string& error);

// Points every reader of content in `runtime` at `directory`.
void UseContentDirectory(engine::Runtime& runtime, const std::filesystem::path& directory);

}  // namespace app
