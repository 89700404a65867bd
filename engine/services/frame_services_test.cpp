/*
 * Checks the set of services that a program run starts with: their order, the refusal of a second
 * set, and what the order and the shared content root mean for their users. The fixture's tests
 * work on a runtime whose services are already made; the last test builds a bare Runtime to see
 * how a missing service is reported. Content readers are probed through failure: they are asked
 * for files that are not there, and the path in the resulting message shows where they looked.
 */
#include "engine/services/frame_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/ads/ads.h"
#include "engine/animation/animation.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio.h"
#include "engine/core/application.h"
#include "engine/core/content_location.h"
#include "engine/core/quality.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"
#include "engine/vehicles/vehicle_axes.h"
#include "engine/vehicles/vehicle_system.h"

namespace engine {
namespace {

using FrameServicesTest = testing::RuntimeFixture;

// Where a service stands in the runtime's order, or -1.
template <class S>
int PlaceOf(const Runtime& runtime) {
    // Services are matched by address. A service that was never made gives null, which matches
    // nothing and ends in -1 as long as the list holds no null entries.
    const S* service = runtime.TryGet<S>();
    const auto& all = runtime.services();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == service) return static_cast<int>(i);
    return -1;
}

TEST_F(FrameServicesTest, EveryServiceIsMadeOnceInThePhaseOrder) {
    // Must mirror the rows of CreateFrameServices, so a new service needs a row in both places. If
    // Input and Ui changed places there, entries 6 and 7 here would read 7 and 6.
    const std::vector<int> places = {
        PlaceOf<Application>(runtime),
        PlaceOf<Settings>(runtime),
        PlaceOf<Quality>(runtime),
        PlaceOf<ContentLocation>(runtime),
        PlaceOf<ComponentRegistry>(runtime),
        PlaceOf<Assets>(runtime),
        PlaceOf<Input>(runtime),
        PlaceOf<Ui>(runtime),
        PlaceOf<VehicleAxes>(runtime),
        PlaceOf<VehicleSystem>(runtime),
        PlaceOf<Physics>(runtime),
        PlaceOf<Navigation>(runtime),
        PlaceOf<Animation>(runtime),
        PlaceOf<Audio>(runtime),
        PlaceOf<Ads>(runtime),
    };
    // Catches a service that is made but not listed above. Equal sizes and places 0, 1, 2 and so
    // on together prove that each listed service is there exactly once and nothing else is.
    ASSERT_EQ(runtime.services().size(), places.size());
    for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], static_cast<int>(i)) << i;

    // A second table would make a second of each: refused, naming the first it meets.
    try {
        CreateFrameServices(runtime);
        FAIL() << "the services were made twice";
    } catch (const std::logic_error& e) {
        // Application is the first row of the table, so its name in the message shows that the
        // very first Create was refused.
        EXPECT_NE(std::string(e.what()).find("already has a engine::Application"),
                  std::string::npos)
            << e.what();
    }
}

// Input is sampled before the widgets look at it: a finger that lands in a frame is on its
// button in that same frame.
TEST_F(FrameServicesTest, WidgetsSeeTheTouchOfTheFrameInWhichItLands) {
    GameObject& canvas = Object("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& buttonObject = Object("Button");
    buttonObject.transform().SetParent(&canvas.transform(), false);
    auto& rect = buttonObject.AddComponent<RectTransform>();
    // Both anchors sit at the same corner, so the button's position is given in the same numbers
    // as the touch below.
    rect.anchorMin = rect.anchorMax = {0.0f, 0.0f, 0.0f};
    rect.anchoredPosition = {640.0f, 360.0f, 0.0f};
    rect.sizeDelta = {200.0f, 100.0f, 0.0f};
    buttonObject.AddComponent<Image>();
    buttonObject.AddComponent<Button>();
    runtime.Get<Input>().UseScript().Touch(0, {640.0f, 360.0f}, {640.0f, 360.0f}, 0.0, 1.0);
    // Exactly one frame: if Ui ran before Input, the touch would reach the button a frame late,
    // and a second step would hide that.
    StepFrames(1);
    EXPECT_TRUE(runtime.Get<Ui>().PointerOnControl(0));
}

// Every reader of content asks the run's content location when it reads, so one setting
// points them all at the same folder (a file already read is kept: new names here).
TEST_F(FrameServicesTest, EveryContentReaderReadsUnderTheOneContentRoot) {
    // The second pass shows that the readers follow a changed root and do not hold on to the first
    // one.
    for (const char* root : {"first_content", "second_content"}) {
        SCOPED_TRACE(root);
        // Set through Assets but read back through ContentLocation, which proves that both use one
        // setting.
        runtime.Get<Assets>().SetContentRoot(root);
        EXPECT_EQ(runtime.Get<ContentLocation>().root(), root);
        const std::filesystem::path folder = root;
        // The check's message must contain the full path it tried, such as
        // first_content/animators/first_contentWalker.json.
        EXPECT_NE(runtime.Get<Animation>()
                      .CheckController(std::string(root) + "Walker")
                      .find((folder / "animators" / (std::string(root) + "Walker.json")).string()),
                  std::string::npos);
        // A missing clip gives null and not an exception, so the path has to be looked for in the
        // log.
        EXPECT_EQ(runtime.Get<Audio>().GetClip(std::string(root) + "_horn"), nullptr);
        EXPECT_TRUE(Logged((folder / "sounds" / (std::string(root) + "_horn.wav")).string()));
        std::string error;
        // Depends on neither folder holding a build.json where the test runs.
        EXPECT_FALSE(runtime.Get<Assets>().LoadBuildList(error));
        EXPECT_NE(error.find((folder / "build.json").string()), std::string::npos) << error;
    }
}

// A plain TEST, since the fixture's runtime already has its services. TryGet answers null for a
// missing service, while Get throws.
TEST(RuntimeServicesTest, AServiceNeverMadeIsAnErrorNamingItsType) {
    Runtime bare;
    EXPECT_EQ(bare.TryGet<Physics>(), nullptr);
    try {
        bare.Get<Physics>();
        FAIL() << "Get made or found a service nobody made";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("no engine::Physics"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace engine
