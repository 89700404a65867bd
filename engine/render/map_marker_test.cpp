#include "engine/render/map_marker.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

// Keeps the shapes painted.
class ShapeCanvas : public UiCanvas {
public:
    struct Dot {
        Vector2 at;
        float radius;
        Color color;
    };
    std::vector<Dot> dots;
    std::vector<std::array<Vector2, 3>> triangles;
    float screenWidth() const override { return 1280.0f; }
    float screenHeight() const override { return 720.0f; }
    void FillRect(const ScreenRect&, const Color&, float) override {}
    void StrokeRect(const ScreenRect&, const Color&, float) override {}
    void FillCircle(const Vector2& at, float radius, const Color& color) override {
        dots.push_back({at, radius, color});
    }
    void FillTriangle(const Vector2& a, const Vector2& b, const Vector2& c, const Color&) override {
        triangles.push_back({a, b, c});
    }
    void Text(const ScreenRect&, std::string_view, const Color&, float, TextAnchor) override {}
};

// A map view 50 m over the origin looking down, north up, in the screen's top-right quarter.
class MapMarkerTest : public testing::RuntimeFixture {
protected:
    GameObject& mapCamera = Object("MiniMap");
    // The view starts at half the screen and spans the other half, so its centre is at three
    // quarters: (960, 540), with y upward.
    const Vector2 mapCentre{1280.0f * 0.75f, 720.0f * 0.75f};

    void SetUp() override {
        mapCamera.transform().SetPosition({0.0f, 50.0f, 0.0f});
        // Pitching by 90 degrees turns forward down and up toward +z, which puts north at the top
        // of the view.
        mapCamera.transform().SetRotation(Euler(90.0f, 0.0f, 0.0f));
        auto& camera = mapCamera.AddComponent<Camera>();
        camera.rect = {0.5f, 0.5f, 0.5f, 0.5f};
        camera.showsMapMarkers = true;
    }
    MapMarker& Marker(Vector3 at, float yaw = 0.0f) {
        GameObject& object = Object("Marked");
        object.transform().SetPosition(at);
        object.transform().SetRotation(Euler(0.0f, yaw, 0.0f));
        return object.AddComponent<MapMarker>();
    }
    ShapeCanvas Paint() {
        ShapeCanvas canvas;
        MapMarkerPainter(runtime)(canvas);
        return canvas;
    }
};

TEST_F(MapMarkerTest, AnArrowSitsOnItsObjectAndPointsItsWay) {
    struct Case {
        const char* name;
        float yaw;
        Vector2 pointing;  // on screen
    };
    const Case cases[] = {{"north", 0.0f, {0, 1}},
                          {"east", 90.0f, {1, 0}},
                          {"south-west", 225.0f, {-0.707f, -0.707f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& player = Marker({0.0f, 0.0f, 0.0f}, c.yaw).gameObject();
        player.GetComponent<MapMarker>()->arrow = true;
        const ShapeCanvas canvas = Paint();
        ASSERT_EQ(canvas.triangles.size(), 2u);  // its outline, then itself
        const auto& tip = canvas.triangles[1][0];
        // The centroid is not quite the object's place: (1.1 - 0.8 - 0.8) / 3 of the radius, under
        // 2 pixels behind it at size 10.
        const Vector2 centre =
            (canvas.triangles[1][0] + canvas.triangles[1][1] + canvas.triangles[1][2]) / 3.0f;
        EXPECT_LT(glm::length(centre - mapCentre), 10.0f);
        // The object stands at the origin, so the tip's offset from the map's centre is its
        // heading.
        const Vector2 dir = glm::normalize(tip - mapCentre);
        EXPECT_NEAR(dir.x, c.pointing.x, 0.02f);
        EXPECT_NEAR(dir.y, c.pointing.y, 0.02f);
        // Removed so that the next case counts only its own two triangles.
        runtime.Destroy(player);
    }
}

TEST_F(MapMarkerTest, OffTheMapAKeptMarkerWaitsOnTheEdgeAndOthersAreLeftOut) {
    MapMarker& mission = Marker({0.0f, 0.0f, 400.0f});  // far north
    mission.keepInView = true;
    Marker({400.0f, 0.0f, 0.0f});  // far east, not kept
    MapMarker& police = Marker({10.0f, 0.0f, 0.0f});
    police.onlyWithTag = "Police";
    ShapeCanvas canvas = Paint();
    ASSERT_EQ(canvas.dots.size(), 2u);  // the mission's dot and outline only
    EXPECT_NEAR(canvas.dots[1].at.x, mapCentre.x, 0.5f);
    // The inset comes from the full size, before the edge mark shrinks: 720 - 10 - 2 = 708.
    EXPECT_NEAR(canvas.dots[1].at.y, 720.0f - mission.size - 2.0f,
                0.5f);  // on the top edge, inside

    police.gameObject().tag = "Police";
    canvas = Paint();
    // Both markers have order 0, so the stable sort keeps the mission's pair first and the police
    // pair lands at 2 and 3.
    ASSERT_EQ(canvas.dots.size(), 4u);
    EXPECT_GT(canvas.dots[3].at.x, mapCentre.x);  // east of the centre

    // With no map view left, the painter returns before it draws anything.
    mapCamera.GetComponent<Camera>()->showsMapMarkers = false;  // the main view is no map
    EXPECT_TRUE(Paint().dots.empty());
}

// The view the player sees comes from the cameras that are live, not from a walk of every
// object: it follows cameras enabled, disabled, deactivated and destroyed, leaves out map views
// and part-screen views, and on a tie of depth takes the camera on the later-made object, also
// when that object's camera came on first.
TEST_F(MapMarkerTest, TheViewingCameraFollowsCamerasComingAndGoing) {
    EXPECT_EQ(Camera::viewing(runtime), nullptr) << "the map view is not the player's view";
    GameObject& first = Object("First");
    GameObject& second = Object("Second");
    auto& early = first.AddComponent<Camera>();
    early.SetEnabled(false);
    auto& late = second.AddComponent<Camera>();
    early.SetEnabled(true);  // on after the later-made one
    EXPECT_EQ(Camera::viewing(runtime), &late);
    early.depth = 1.0f;
    EXPECT_EQ(Camera::viewing(runtime), &early);
    first.SetActive(false);
    EXPECT_EQ(Camera::viewing(runtime), &late);
    first.SetActive(true);
    early.rect = {0.0f, 0.0f, 0.5f, 1.0f};  // half the screen
    EXPECT_EQ(Camera::viewing(runtime), &late);
    late.SetEnabled(false);
    EXPECT_EQ(Camera::viewing(runtime), nullptr);
    late.SetEnabled(true);
    runtime.Destroy(second);
    EXPECT_EQ(Camera::viewing(runtime), nullptr) << "marked for destruction";
    StepFrames(1);
    EXPECT_EQ(Camera::live(runtime).size(), 2u);  // the map view and the half-screen one
}

}  // namespace
}  // namespace engine
