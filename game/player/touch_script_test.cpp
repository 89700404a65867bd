#include "game/player/touch_script.h"

#include <gtest/gtest.h>

#include "engine/testing/runtime_fixture.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/joystick.h"
#include "engine/ui/rect_transform.h"
#include "game/player/test_input_feed.h"

namespace game {
namespace {

using engine::TouchPhase;
using testing::MakeTouch;
using testing::TestInputFeed;

class TouchScriptTest : public engine::testing::RuntimeFixture {
protected:
    TestInputFeed& feed = TestInputFeed::Install(runtime);
    TouchScript::Statics& zones = runtime.statics<TouchScript>();

    void SetUp() override { Object("Touch").AddComponent<TouchScript>(); }

    void Frame(std::vector<engine::Touch> touches) {
        feed.touches = std::move(touches);
        StepFrames(1);
    }
};

TEST_F(TouchScriptTest, SortsByTheIntegerHalfOfTheScreenWidth) {
    struct Case {
        int width;
        float x;
        bool left;
        bool right;
    };
    // 1080 and 1081 both split at 540; a touch on the split belongs to neither half.
    const Case cases[] = {{1080, 540.0f, false, false}, {1081, 540.0f, false, false},
                          {1080, 539.5f, true, false},  {1081, 540.5f, false, true},
                          {1080, 0.0f, true, false},    {1081, 1080.0f, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "width " << c.width << ", x " << c.x);
        zones = {};
        runtime.log.Clear();
        feed.screenWidth = c.width;
        Frame({MakeTouch(0, c.x, 300.0f, TouchPhase::Began)});
        EXPECT_EQ(zones.leftScreenActive, c.left);
        EXPECT_EQ(zones.rightScreenActive, c.right);
        EXPECT_EQ(Logged("Left Active"), c.left);
        EXPECT_EQ(Logged("Right Active"), c.right);
        const engine::Vector3 expected{c.x, 300.0f, 0.0f};
        EXPECT_EQ(zones.leftTouchInitial, c.left ? expected : engine::vec3::zero);
        EXPECT_EQ(zones.rightTouchInitial, c.right ? expected : engine::vec3::zero);
    }
}

TEST_F(TouchScriptTest, TracksOneFingerThroughItsPhases) {
    Frame({MakeTouch(3, 100.0f, 200.0f, TouchPhase::Began)});
    EXPECT_TRUE(zones.leftScreenActive);
    EXPECT_EQ(zones.leftTouchInitial, engine::Vector3(100.0f, 200.0f, 0.0f));

    Frame({MakeTouch(3, 150.0f, 260.0f, TouchPhase::Moved)});
    EXPECT_EQ(zones.leftTouchMove, engine::Vector3(150.0f, 260.0f, 0.0f));
    EXPECT_EQ(zones.leftTouchInitial, engine::Vector3(100.0f, 200.0f, 0.0f));

    // A stationary touch only refreshes the copy of the record.
    Frame({MakeTouch(3, 170.0f, 280.0f, TouchPhase::Stationary)});
    EXPECT_EQ(zones.leftTouchMove, engine::Vector3(150.0f, 260.0f, 0.0f));
    EXPECT_EQ(zones.leftScreenTouch.position, engine::Vector2(170.0f, 280.0f));
    EXPECT_EQ(zones.leftScreenTouch.fingerId, 3);

    Frame({MakeTouch(3, 170.0f, 280.0f, TouchPhase::Canceled)});
    EXPECT_FALSE(zones.leftScreenActive);
    EXPECT_EQ(LogCount("Left Deactive"), 1u);

    // No touches at all: everything keeps its value.
    Frame({});
    EXPECT_EQ(zones.leftTouchMove, engine::Vector3(150.0f, 260.0f, 0.0f));
    EXPECT_FALSE(zones.rightScreenActive);
}

TEST_F(TouchScriptTest, TwoFingersInOneHalfShareItsFields) {
    Frame({MakeTouch(0, 100.0f, 100.0f, TouchPhase::Began),
           MakeTouch(1, 200.0f, 400.0f, TouchPhase::Began)});
    EXPECT_EQ(zones.leftTouchInitial, engine::Vector3(200.0f, 400.0f, 0.0f));  // the later one wins
    EXPECT_EQ(LogCount("Left Active"), 2u);

    // The first finger lifts: the half goes inactive although the second is still down.
    Frame({MakeTouch(0, 100.0f, 100.0f, TouchPhase::Ended),
           MakeTouch(1, 210.0f, 400.0f, TouchPhase::Moved)});
    EXPECT_FALSE(zones.leftScreenActive);
    EXPECT_EQ(zones.leftTouchMove, engine::Vector3(210.0f, 400.0f, 0.0f));
    Frame({MakeTouch(1, 230.0f, 400.0f, TouchPhase::Moved)});
    EXPECT_FALSE(zones.leftScreenActive);
}

TEST_F(TouchScriptTest, AFingerSlidingAcrossIsSortedByWhereItIsNow) {
    Frame({MakeTouch(0, 300.0f, 500.0f, TouchPhase::Began)});
    Frame({MakeTouch(0, 800.0f, 520.0f, TouchPhase::Moved)});
    EXPECT_EQ(zones.rightTouchMove, engine::Vector3(800.0f, 520.0f, 0.0f));
    EXPECT_EQ(zones.leftTouchMove, engine::Vector3(300.0f, 500.0f, 0.0f));  // where it went down
    EXPECT_FALSE(zones.rightScreenActive);  // its began was seen on the left

    Frame({MakeTouch(0, 800.0f, 520.0f, TouchPhase::Ended)});
    EXPECT_TRUE(Logged("Right Deactive"));
    EXPECT_FALSE(Logged("Left Deactive"));
    EXPECT_TRUE(zones.leftScreenActive);  // the left half never saw the finger lift
}

// The previous finger's last move is no drag of a new one: a press that does not move
// leaves the move position where the finger went down.
TEST_F(TouchScriptTest, ANewTouchStartsItsMoveWhereItWentDown) {
    Frame({MakeTouch(0, 700.0f, 100.0f, TouchPhase::Began)});
    Frame({MakeTouch(0, 760.0f, 140.0f, TouchPhase::Moved)});
    Frame({MakeTouch(0, 760.0f, 140.0f, TouchPhase::Ended)});
    Frame({MakeTouch(1, 900.0f, 900.0f, TouchPhase::Began)});
    EXPECT_TRUE(zones.rightScreenActive);
    EXPECT_EQ(zones.rightTouchInitial, engine::Vector3(900.0f, 900.0f, 0.0f));
    EXPECT_EQ(zones.rightTouchMove, engine::Vector3(900.0f, 900.0f, 0.0f));
    Frame({MakeTouch(1, 900.0f, 900.0f, TouchPhase::Stationary)});
    EXPECT_EQ(zones.rightTouchMove, engine::Vector3(900.0f, 900.0f, 0.0f));
}

// A finger that goes down on a button or a stick belongs to it, not to a zone, from its
// press to its lift, wherever it slides; a look finger beside it keeps its zone.
TEST_F(TouchScriptTest, AFingerOnAControlBelongsToNeitherZone) {
    for (const bool stick : {false, true}) {
        SCOPED_TRACE(stick ? "stick" : "button");
        zones = {};
        runtime.log.Clear();
        // The control covers the lower right quarter of the screen.
        engine::GameObject& canvas = Object("Canvas");
        canvas.AddComponent<engine::Canvas>();
        engine::GameObject& control = Object("Control");
        control.transform().SetParent(&canvas.transform(), false);
        auto& rect = control.AddComponent<engine::RectTransform>();
        rect.anchorMin = {0.5f, 0.0f, 0.0f};
        rect.anchorMax = {1.0f, 0.5f, 0.0f};
        rect.sizeDelta = engine::vec3::zero;
        control.AddComponent<engine::Image>();
        if (stick) {
            control.AddComponent<engine::Joystick>();
        } else {
            control.AddComponent<engine::Button>();
        }

        Frame({MakeTouch(5, 900.0f, 300.0f, TouchPhase::Began)});
        EXPECT_FALSE(zones.rightScreenActive);
        Frame({MakeTouch(5, 700.0f, 1500.0f, TouchPhase::Moved),
               MakeTouch(6, 800.0f, 1400.0f, TouchPhase::Began)});
        EXPECT_TRUE(zones.rightScreenActive) << "the look finger";
        EXPECT_EQ(zones.rightTouchMove, engine::Vector3(800.0f, 1400.0f, 0.0f));
        Frame({MakeTouch(5, 100.0f, 1500.0f, TouchPhase::Ended),
               MakeTouch(6, 820.0f, 1400.0f, TouchPhase::Moved)});
        EXPECT_TRUE(zones.rightScreenActive);
        EXPECT_FALSE(zones.leftScreenActive);
        EXPECT_EQ(LogCount("Right Active"), 1u);
        EXPECT_FALSE(Logged("Left Deactive"));
        EXPECT_EQ(zones.rightTouchMove, engine::Vector3(820.0f, 1400.0f, 0.0f));
        Frame({MakeTouch(6, 820.0f, 1400.0f, TouchPhase::Ended)});
        EXPECT_FALSE(zones.rightScreenActive);
        runtime.Destroy(canvas);
        Frame({});
    }
}

TEST_F(TouchScriptTest, CreationDeactivatesBothZonesAndKeepsPositions) {
    Frame({MakeTouch(0, 700.0f, 100.0f, TouchPhase::Began),
           MakeTouch(1, 10.0f, 10.0f, TouchPhase::Began)});
    Object("Touch2").AddComponent<TouchScript>();
    EXPECT_FALSE(zones.leftScreenActive);
    EXPECT_FALSE(zones.rightScreenActive);
    EXPECT_EQ(zones.rightTouchInitial, engine::Vector3(700.0f, 100.0f, 0.0f));
}

}  // namespace
}  // namespace game
