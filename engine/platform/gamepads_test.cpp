// The gamepad from SDL's events to what Input reads, through SDL's virtual controller: no
// device and no display needed.

#include "engine/platform/gamepads.h"

#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/window_input.h"
#include "engine/platform/input_feed.h"
#include "engine/platform/virtual_gamepad.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

using testing::VirtualGamepad;

class GamepadsTest : public testing::RuntimeFixture {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(pads.Start(error)) << error;
    }
    // Takes SDL's events as the window's frame does and steps one frame.
    std::vector<WindowEvent> Frame() {
        std::vector<WindowEvent> events;
        pads.Poll(events);
        FeedInput(&input.window(), events, 1280, 720);
        StepFrames(1);
        return events;
    }
    static bool Has(const std::vector<WindowEvent>& events, WindowEvent::Kind kind) {
        for (const WindowEvent& e : events)
            if (e.kind == kind) return true;
        return false;
    }

    Gamepads pads;
    Input& input = runtime.Get<Input>();
};

TEST_F(GamepadsTest, ButtonsAndAxesReachInputWithYUpAndDeadZones) {
    VirtualGamepad pad;
    ASSERT_TRUE(pad.ok()) << pad.error();
    EXPECT_TRUE(Has(Frame(), WindowEvent::Kind::PadAdded));
    EXPECT_TRUE(pads.connected());

    pad.Axis(PadAxis::LeftY, 1.0f);  // pushed away from the player
    pad.Axis(PadAxis::LeftX, 0.1f);  // resting off centre, inside the dead zone
    pad.Axis(PadAxis::RightTrigger, 1.0f);
    pad.Button(PadButton::South, true);
    Frame();
    EXPECT_NEAR(input.GetPadAxis(PadAxis::LeftY), 1.0f, 1e-4f);
    EXPECT_EQ(input.GetPadAxis(PadAxis::LeftX), 0.0f);
    EXPECT_NEAR(input.GetPadAxis(PadAxis::RightTrigger), 1.0f, 1e-4f);
    EXPECT_TRUE(input.GetPadButtonDown(PadButton::South));
    // The left stick is bound to the walking axes by default.
    EXPECT_NEAR(input.GetAxis("Vertical"), 1.0f, 1e-4f);
    EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);

    pad.Axis(PadAxis::LeftX, -0.6f);  // halfway from the dead zone's edge to full travel
    Frame();
    EXPECT_FALSE(input.GetPadButtonDown(PadButton::South));
    EXPECT_TRUE(input.GetPadButton(PadButton::South));
    EXPECT_NEAR(input.GetAxis("Horizontal"), -0.5f, 1e-3f);

    pad.Button(PadButton::South, false);
    Frame();
    EXPECT_TRUE(input.GetPadButtonUp(PadButton::South));
}

TEST_F(GamepadsTest, UnpluggingLetsGoOfEverythingAndTheNextPadTakesOver) {
    VirtualGamepad first;
    ASSERT_TRUE(first.ok()) << first.error();
    Frame();
    VirtualGamepad second;
    ASSERT_TRUE(second.ok()) << second.error();
    Frame();
    first.Button(PadButton::West, true);
    first.Axis(PadAxis::LeftY, -1.0f);
    second.Button(PadButton::North, true);  // a second pad waits its turn
    Frame();
    EXPECT_TRUE(input.GetPadButton(PadButton::West));
    EXPECT_FALSE(input.GetPadButton(PadButton::North));

    first.Unplug();
    const std::vector<WindowEvent> events = Frame();
    EXPECT_TRUE(Has(events, WindowEvent::Kind::PadRemoved));
    EXPECT_TRUE(input.GetPadButtonUp(PadButton::West));
    EXPECT_EQ(input.GetAxis("Vertical"), 0.0f);
    ASSERT_TRUE(pads.connected());  // the second pad is the one in use now

    second.Button(PadButton::North, false);
    second.Button(PadButton::East, true);
    Frame();
    EXPECT_TRUE(input.GetPadButtonDown(PadButton::East));

    second.Unplug();
    EXPECT_TRUE(Has(Frame(), WindowEvent::Kind::PadRemoved));
    EXPECT_FALSE(pads.connected());
    EXPECT_TRUE(input.GetPadButtonUp(PadButton::East));
}

}  // namespace
}  // namespace engine
