#pragma once
// Where F12 screenshots go: the user's pictures folder, in a folder of the game's own.

#include <filesystem>
#include <string>

namespace app {

// $XDG_PICTURES_DIR, else the pictures folder named in the user's user-dirs.dirs, else
// ~/Pictures; with "Backstreets" under it. Empty when there is no home to put it in.
std::filesystem::path ScreenshotFolder();
// The same rule over given values (any may be null), for tests.
std::filesystem::path ScreenshotFolder(const char* xdgPicturesDir, const char* xdgConfigHome,
                                       const char* home);

// A path for display: the home folder written as "~".
std::string ShortenedForDisplay(const std::filesystem::path& path, const char* home);

}  // namespace app
