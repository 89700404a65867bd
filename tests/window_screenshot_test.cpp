// The window end to end: start the build list's scene 0 in a window on SDL's offscreen
// driver (no display needed), take a screenshot from the command line, and check that the
// picture shows something (its pixels vary). Skipped only when no GL context can be made.

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <stb_image.h>

namespace {

constexpr int kExitNoWindow = 3;

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct PixelStats {
    double meanLuminance = 0.0;
    double variance = 0.0;
    int distinctColours = 0;
};

PixelStats Measure(const unsigned char* pixels, int width, int height) {
    PixelStats stats;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    double sum = 0.0, sumSquares = 0.0;
    std::vector<bool> seen(1 << 15, false);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = pixels + i * 4;
        const double y = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        sum += y;
        sumSquares += y * y;
        const int key = ((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3);
        if (!seen[static_cast<size_t>(key)]) {
            seen[static_cast<size_t>(key)] = true;
            ++stats.distinctColours;
        }
    }
    stats.meanLuminance = sum / static_cast<double>(count);
    stats.variance =
        sumSquares / static_cast<double>(count) - stats.meanLuminance * stats.meanLuminance;
    return stats;
}

TEST(Window, ScreenshotOfSceneZeroIsNotBlank) {
    const std::filesystem::path png =
        std::filesystem::path(BACKSTREETS_TEST_OUTPUT) / "window_scene0.png";
    std::filesystem::remove(png);
    // Under AddressSanitizer the GL driver's own allocations (loaded at run time, unwound
    // without symbols) read as leaks; leaks of our code are checked by every other test.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer =
        std::string("ASAN_OPTIONS='") + (asan ? asan : "") + ":detect_leaks=0' ";
    const std::string command =
        sanitizer + "SDL_VIDEODRIVER=offscreen " + BACKSTREETS_BINARY + " --screenshot " +
        png.string() + " --screenshot-at 0.5 --dt 0.0166667" +
        // Saved progress of its own: never the player's, never another test's.
        " --data-dir " + (std::filesystem::path(BACKSTREETS_TEST_OUTPUT) / "window-data").string();
    const int exit = RunCommand(command);
    if (exit == kExitNoWindow) GTEST_SKIP() << "no OpenGL 3.3 context can be created here";
    ASSERT_EQ(exit, 0) << command;
    ASSERT_TRUE(std::filesystem::exists(png));

    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(png.string().c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_GE(width, 320);
    EXPECT_GE(height, 200);
    const PixelStats stats = Measure(pixels, width, height);
    stbi_image_free(pixels);
    // A blank frame (one clear colour) has no variance and one colour.
    EXPECT_GT(stats.variance, 20.0) << "mean luminance " << stats.meanLuminance;
    EXPECT_GT(stats.distinctColours, 8);
}

}  // namespace
