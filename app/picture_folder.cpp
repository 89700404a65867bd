/*
 * Picks the folder for screenshots from up to three sources, taking the first usable one, and
 * shortens paths for messages. The overload without parameters only supplies the environment; the
 * other one decides, so it can run on given values.
 */
#include "app/picture_folder.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace app {
namespace {

constexpr const char* kGameFolder = "Backstreets";

// user-dirs.dirs holds lines such as XDG_PICTURES_DIR="$HOME/Pictures" (xdg-user-dirs).
std::filesystem::path PicturesFromUserDirs(const std::filesystem::path& file,
                                           const std::string& home) {
    std::ifstream in(file);
    std::string line;
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=";
    while (std::getline(in, line)) {
        // Searching from position 0 backwards makes this a prefix test, so commented-out entries
        // do not match.
        if (line.rfind(kKey, 0) != 0) continue;
        std::string value = line.substr(kKey.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With home /home/me, "$HOME/Bilder" becomes /home/me/Bilder.
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        // A relative or emptied entry is not a folder to write into.
        if (value.empty() || value.front() != '/') return {};
        // The first matching line decides; later ones are not read.
        return value;
    }
    return {};
}

}  // namespace

std::filesystem::path ScreenshotFolder(const char* xdgPicturesDir, const char* xdgConfigHome,
                                       const char* home) {
    if (xdgPicturesDir && *xdgPicturesDir == '/')
        return std::filesystem::path(xdgPicturesDir) / kGameFolder;
    if (!home || !*home) return {};
    const std::filesystem::path config = xdgConfigHome && *xdgConfigHome == '/'
                                             ? std::filesystem::path(xdgConfigHome)
                                             : std::filesystem::path(home) / ".config";
    // An unreadable file yields no lines and so an empty path, which leads to the fallback below.
    std::filesystem::path pictures = PicturesFromUserDirs(config / "user-dirs.dirs", home);
    if (pictures.empty()) pictures = std::filesystem::path(home) / "Pictures";
    return pictures / kGameFolder;
}

std::filesystem::path ScreenshotFolder() {
    return ScreenshotFolder(std::getenv("XDG_PICTURES_DIR"), std::getenv("XDG_CONFIG_HOME"),
                            std::getenv("HOME"));
}

std::string ShortenedForDisplay(const std::filesystem::path& path, const char* home) {
    const std::string text = path.string();
    if (!home || !*home) return text;
    // The slash keeps /home/me2/x.png from being taken as inside /home/me.
    const std::string prefix = std::string(home) + "/";
    if (text.rfind(prefix, 0) == 0) return "~/" + text.substr(prefix.size());
    return text;
}

}  // namespace app
