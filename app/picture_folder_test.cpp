/*
 * Checks the choice of screenshot folder against a temporary home, source by source: the given
 * variable, the fallback under home, no home at all, then a user-dirs.dirs file. The order
 * matters, because the fallback is checked before that file exists.
 */
#include "app/picture_folder.h"

#include <stdlib.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(PictureFolderTest, ScreenshotsGoToTheUsersPicturesFolder) {
    std::string pattern =
        (std::filesystem::path(::testing::TempDir()) / "pictures-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so pattern is the home path only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path homePath = pattern;
    const std::string homeText = homePath.string();
    EXPECT_EQ(ScreenshotFolder("/media/shots", nullptr, homeText.c_str()),
              std::filesystem::path("/media/shots/Backstreets"));
    // A relative XDG_PICTURES_DIR is not taken (it would depend on where the game started).
    EXPECT_EQ(ScreenshotFolder("shots", nullptr, homeText.c_str()),
              homePath / "Pictures" / "Backstreets");
    EXPECT_EQ(ScreenshotFolder(nullptr, nullptr, nullptr), std::filesystem::path());

    // The folder the desktop names in user-dirs.dirs (a localised "Bilder").
    std::filesystem::create_directories(homePath / ".config");
    // The unnamed stream closes at the end of this statement, so the text is on disk before it is
    // read.
    std::ofstream(homePath / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(ScreenshotFolder(nullptr, nullptr, homeText.c_str()),
              homePath / "Bilder" / "Backstreets");
    EXPECT_EQ(ShortenedForDisplay(homePath / "Bilder" / "x.png", homeText.c_str()),
              "~/Bilder/x.png");
    EXPECT_EQ(ShortenedForDisplay("/tmp/x.png", homeText.c_str()), "/tmp/x.png");
    std::filesystem::remove_all(homePath);
}

}  // namespace
}  // namespace app
