#include "engine/render/renderer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include "engine/platform/window.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/testing/runtime_fixture.h"

// Mesa's driver (loaded and JIT-compiled at run time, without symbols) keeps allocations to
// the end that LeakSanitizer reports as leaks; this program has no leak check, every other
// test program keeps it. LeakSanitizer asks this hook at exit whatever ASAN_OPTIONS says (the
// sanitizer preset's options turn leak checks on for every test).
extern "C" int __lsan_is_turned_off() {
    return 1;
}

namespace engine {
namespace {

struct Rgb {
    int r, g, b;
};

// A red box left of the centre of a small offscreen window, drawn until it holds still long
// enough to be drawn from the renderer's static buffers.
class StaticMeshTest : public testing::RuntimeFixture {
public:
    static constexpr int kWidth = 160, kHeight = 120;
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    GameObject* box = nullptr;
    MeshRenderer* mesh = nullptr;

    void SetUp() override {
        WindowOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.hidden = true;
        options.vsync = false;
        options.videoDriver = "offscreen";
        std::string error;
        window = Window::Open(options, error);
        if (window) renderer = Renderer::Create(*window, error);
        if (!renderer) GTEST_SKIP() << "no GL context: " << error;

        auto& camera = runtime.CreateObject("Main Camera");
        camera.tag = "MainCamera";
        camera.AddComponent<Camera>().backgroundColor = {0.0f, 0.0f, 1.0f, 1.0f};
        camera.transform().SetPosition({0.0f, 0.0f, -10.0f});
        box = &runtime.CreateObject("Box");
        box->transform().SetPosition({-2.0f, 0.0f, 0.0f});
        box->transform().SetLocalScale({2.0f, 2.0f, 2.0f});
        mesh = &box->AddComponent<MeshRenderer>();
        mesh->color = {1.0f, 0.0f, 0.0f, 1.0f};
    }

    void Draw(int frames, ShadowQuality shadows = ShadowQuality::Off, bool smoothEdges = false) {
        RenderFrameOptions options;
        options.quality = QualityLevel{"Plain", shadows, 100.0f, 1.0f, 0, smoothEdges};
        options.lighting.lightDirection = {0.0f, -1.0f, 1.0f};
        for (int i = 0; i < frames; ++i) {
            StepFrames(1);
            renderer->DrawFrame(runtime, options);
        }
    }

    // Every drawn pixel, top row first.
    std::vector<Rgb> Pixels() {
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("static_mesh_" + std::to_string(::getpid()) + ".png");
        std::string error;
        EXPECT_TRUE(renderer->SaveScreenshot(file, error)) << error;
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 3);
        std::filesystem::remove(file);
        std::vector<Rgb> result;
        for (int i = 0; pixels && i < w * h; ++i)
            result.push_back({pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2]});
        stbi_image_free(pixels);
        return result;
    }

    // The drawn colour at a fraction of the width, halfway up.
    Rgb At(float across) {
        const std::vector<Rgb> pixels = Pixels();
        if (pixels.size() != static_cast<size_t>(kWidth * kHeight)) return {-1, -1, -1};
        const int x = static_cast<int>(across * static_cast<float>(kWidth));
        return pixels[static_cast<size_t>(kHeight / 2 * kWidth + x)];
    }
};

bool Reddish(const Rgb& c) {
    return c.r > 100 && c.g < 60 && c.b < 60;
}
bool Greenish(const Rgb& c) {
    return c.g > 100 && c.r < 60 && c.b < 60;
}
bool Background(const Rgb& c) {
    return c.b > 200 && c.r < 40 && c.g < 40;
}

struct Change {
    const char* name;
    std::function<void(StaticMeshTest&)> apply;
    bool (*left)(const Rgb&);
    bool (*right)(const Rgb&);
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

class StaticMeshChange : public StaticMeshTest, public ::testing::WithParamInterface<Change> {};

// Whatever changes about a mesh that has joined the static buffers shows in the next frame.
TEST_P(StaticMeshChange, ShowsInTheNextFrame) {
    Draw(400);
    ASSERT_GE(renderer->lastFrameStats().staticBuilds, 1) << "the box never held still";
    ASSERT_TRUE(Reddish(At(0.37f)));
    ASSERT_TRUE(Background(At(0.63f)));
    GetParam().apply(*this);
    Draw(1);
    EXPECT_TRUE(GetParam().left(At(0.37f)));
    EXPECT_TRUE(GetParam().right(At(0.63f)));
}

INSTANTIATE_TEST_SUITE_P(
    Renderer, StaticMeshChange,
    ::testing::Values(Change{"Moved",
                             [](StaticMeshTest& t) {
                                 t.box->transform().SetPosition({2, 0, 0});
                             },
                             Background, Reddish},
                      Change{"Recoloured",
                             [](StaticMeshTest& t) {
                                 t.mesh->color = {0, 1, 0, 1};
                             },
                             Greenish, Background},
                      Change{"Disabled", [](StaticMeshTest& t) { t.mesh->SetEnabled(false); },
                             Background, Background},
                      Change{"Deactivated", [](StaticMeshTest& t) { t.box->SetActive(false); },
                             Background, Background},
                      Change{"Destroyed",
                             [](StaticMeshTest& t) { t.box->runtime().Destroy(*t.box); },
                             Background, Background}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// A camera under a later one that fills the screen (the on-foot rig under the driving
// camera) is not drawn; a corner camera over it (the minimap) still is.
TEST_F(StaticMeshTest, LeavesOutCamerasUnderALaterFullScreenOne) {
    auto& driving = runtime.CreateObject("Driving Camera");
    auto& drivingCamera = driving.AddComponent<Camera>();
    drivingCamera.depth = 1.0f;
    drivingCamera.backgroundColor = {0.0f, 1.0f, 0.0f, 1.0f};
    driving.transform().SetPosition({0.0f, 0.0f, 10.0f});  // looking away from the box
    auto& map = runtime.CreateObject("Map");
    auto& mapCamera = map.AddComponent<Camera>();
    mapCamera.depth = 2.0f;
    mapCamera.rect = {0.75f, 0.75f, 0.25f, 0.25f};
    Draw(1);
    EXPECT_EQ(renderer->lastFrameStats().cameras, 2);
    EXPECT_TRUE(Greenish(At(0.37f))) << "the driving camera's view, not the box behind it";
    drivingCamera.rect = {0.0f, 0.0f, 0.5f, 1.0f};  // now the left half only
    Draw(1);
    EXPECT_EQ(renderer->lastFrameStats().cameras, 3);
    EXPECT_TRUE(Background(At(0.63f)));
}

// Every view of a frame (the shadow map and each camera) draws its own moving meshes from the
// frame's one upload: two cameras side by side each show the box in front of them.
TEST_F(StaticMeshTest, EachCameraDrawsItsOwnMovingMeshes) {
    runtime.FindWithTag("MainCamera")->GetComponent<Camera>()->rect = {0.0f, 0.0f, 0.5f, 1.0f};
    box->transform().SetPosition({0.0f, 0.0f, 0.0f});
    auto& right = runtime.CreateObject("Right Camera");
    auto& rightCamera = right.AddComponent<Camera>();
    rightCamera.depth = 1.0f;
    rightCamera.rect = {0.5f, 0.0f, 0.5f, 1.0f};
    rightCamera.backgroundColor = {0.0f, 0.0f, 1.0f, 1.0f};
    right.transform().SetPosition({100.0f, 0.0f, -10.0f});
    auto& green = runtime.CreateObject("Green Box");
    green.transform().SetPosition({100.0f, 0.0f, 0.0f});
    green.transform().SetLocalScale({2.0f, 2.0f, 2.0f});
    green.AddComponent<MeshRenderer>().color = {0.0f, 1.0f, 0.0f, 1.0f};
    for (ShadowQuality shadows : {ShadowQuality::Off, ShadowQuality::Hard}) {
        Draw(2, shadows);
        EXPECT_EQ(renderer->lastFrameStats().cameras, 2);
        EXPECT_TRUE(Reddish(At(0.25f))) << "the left camera's box";
        EXPECT_TRUE(Greenish(At(0.75f))) << "the right camera's box";
    }
}

// Shadows fall around the view the player sees: at the wheel the driving camera fills the
// screen while the main camera (the on-foot rig) stays far behind where the player got in.
TEST_F(StaticMeshTest, ShadowsFollowTheCameraThatFillsTheScreen) {
    runtime.FindWithTag("MainCamera")->transform().SetPosition({500.0f, 0.0f, -10.0f});
    auto& ground = runtime.CreateObject("Ground");
    ground.transform().SetPosition({0.0f, -0.1f, 0.0f});
    ground.transform().SetLocalScale({40.0f, 0.2f, 40.0f});
    ground.AddComponent<MeshRenderer>().color = {1.0f, 1.0f, 1.0f, 1.0f};
    box->transform().SetPosition({0.0f, 2.0f, 0.0f});  // its shadow covers the ground at z = 2
    box->transform().SetLocalScale({1.0f, 1.0f, 1.0f});
    auto& driving = runtime.CreateObject("Driving Camera");
    driving.AddComponent<Camera>().depth = 1.0f;
    driving.transform().SetPosition({0.0f, 15.0f, 2.0f});
    driving.transform().SetEulerAngles({90.0f, 0.0f, 0.0f});  // straight down on that spot
    Draw(3, ShadowQuality::Off);
    const Rgb lit = At(0.5f), litAside = At(0.05f);
    EXPECT_GT(lit.r, 150) << "the camera sees the lit ground";
    Draw(3, ShadowQuality::Hard);
    const Rgb hard = At(0.5f);
    EXPECT_LT(hard.r, lit.r * 3 / 4) << "lit " << lit.r << ", with hard shadows " << hard.r;
    // The soft lookup's weights sum to one: the same full shadow in the middle, and ground
    // that nothing shades as lit as without shadows.
    Draw(3, ShadowQuality::Soft);
    EXPECT_NEAR(At(0.5f).r, hard.r, 3);
    EXPECT_NEAR(At(0.05f).r, litAside.r, 3);
}

// A mirrored mesh (scaled by < 0) turns its faces inside out: it is drawn unculled, so it
// shows its lit outside as the unmirrored one does, not the unlit inside of its far faces.
TEST_F(StaticMeshTest, AMirroredMeshShowsItsOutside) {
    Draw(2);
    const Rgb plain = At(0.37f);
    box->transform().SetLocalScale({-2.0f, 2.0f, 2.0f});
    Draw(2);
    const Rgb mirrored = At(0.37f);
    EXPECT_TRUE(Reddish(plain));
    EXPECT_NEAR(mirrored.r, plain.r, 3);
}

// Smoothed edges blend the colours where a slanted edge steps from pixel to pixel, and leave
// the flat areas either side exactly as drawn.
TEST_F(StaticMeshTest, SmoothedEdgesBlendOnlyAtEdges) {
    box->transform().SetEulerAngles({0.0f, 0.0f, 30.0f});
    auto blended = [](const std::vector<Rgb>& pixels) {
        int count = 0;
        for (const Rgb& c : pixels) count += !Reddish(c) && !Background(c);
        return count;
    };
    Draw(1);
    const std::vector<Rgb> plain = Pixels();
    Draw(1, ShadowQuality::Off, true);
    const std::vector<Rgb> smoothed = Pixels();
    ASSERT_EQ(plain.size(), smoothed.size());
    EXPECT_EQ(blended(plain), 0);
    EXPECT_GT(blended(smoothed), 20);
    int changedFlat = 0;  // pixels whose 3x3 neighbourhood is one colour, yet changed
    const int w = kWidth, h = kHeight;
    for (int y = 1; y + 1 < h; ++y) {
        for (int x = 1; x + 1 < w; ++x) {
            bool flat = true;
            const Rgb& c = plain[static_cast<size_t>(y * w + x)];
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const Rgb& n = plain[static_cast<size_t>((y + dy) * w + x + dx)];
                    flat = flat && n.r == c.r && n.g == c.g && n.b == c.b;
                }
            const Rgb& s = smoothed[static_cast<size_t>(y * w + x)];
            if (flat && (s.r != c.r || s.g != c.g || s.b != c.b)) ++changedFlat;
        }
    }
    EXPECT_EQ(changedFlat, 0);
}

}  // namespace
}  // namespace engine
