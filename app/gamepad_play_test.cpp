// The real City played with a gamepad, through SDL's virtual controller (no device, no
// display): the pad's events go the way the window's do, into the window's input source.
// The left stick walks, the right stick looks, the face buttons raise the rifle, crouch and
// get in,
// the triggers drive and the stick steers; Start pauses. The run's input, recorded, replays
// to the same state.

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/state_hash.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio.h"
#include "engine/core/application.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/input/input_record.h"
#include "engine/platform/gamepads.h"
#include "engine/platform/input_feed.h"
#include "engine/platform/virtual_gamepad.h"
#include "engine/services/frame_services.h"
#include "engine/ui/button.h"
#include "engine/ui/ui.h"
#include "game/player/third_person_shooter.h"
#include "game/register.h"
#include "game/state/game_manager.h"

namespace app {
namespace {

using engine::GameObject;
using engine::PadAxis;
using engine::PadButton;
using engine::Vector3;

constexpr float kFrame = 1.0f / 60.0f;

class City {
public:
    City() : runtime_(engine::RuntimeOptions{.seed = 1, .echoLog = false}) {
        engine::CreateFrameServices(runtime_);
        runtime_.Get<engine::Audio>().OpenSilent();
        game::RegisterGameComponents(runtime_.Get<engine::ComponentRegistry>());
        std::string error;
        ready_ = runtime_.Get<engine::Assets>().Install(error) && runtime_.scenes.LoadNow("City");
        error_ = error;
    }
    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    engine::Runtime& runtime() { return runtime_; }
    GameObject& Find(const std::string& name) {
        for (const auto& object : runtime_.objects())
            if (!object->isTemplate() && object->name == name) return *object;
        throw std::runtime_error("no object " + name);
    }
    game::GameManager::Statics& shared() { return runtime_.statics<game::GameManager>(); }

private:
    engine::Runtime runtime_;
    bool ready_ = false;
    std::string error_;
};

// [Units: deg] compass heading of a flat direction: 0 north (+z), 90 east (+x).
float Heading(const Vector3& d) {
    const float degrees = std::atan2(d.x, d.z) * 180.0f / 3.14159265f;
    return degrees < 0.0f ? degrees + 360.0f : degrees;
}
float AngleBetween(float a, float b) {
    return std::abs(std::remainder(a - b, 360.0f));
}
float Flat(const Vector3& v) {
    return std::hypot(v.x, v.z);
}

// The run's recorded input, written out and read back, replays in a fresh City to the same
// scene and state.
void ExpectReplaysToTheSameState(engine::Runtime& played) {
    const uint64_t playedHash = StateHash(played);
    const nlohmann::json file =
        engine::InputRecordingToJson(played.Get<engine::Input>().StopRecording());
    std::vector<engine::InputFrame> frames;
    std::string error;
    ASSERT_TRUE(engine::InputRecordingFromJson(file, frames, error)) << error;
    City replay;
    ASSERT_TRUE(replay.ready()) << replay.error();
    const size_t count = frames.size();
    replay.runtime().Get<engine::Input>().Replay(std::move(frames));
    for (size_t i = 0; i < count; ++i) replay.runtime().Step(kFrame);
    EXPECT_EQ(replay.runtime().scenes.GetActiveScene().name, played.scenes.GetActiveScene().name);
    EXPECT_EQ(StateHash(replay.runtime()), playedHash);
}

class GamepadPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(city.ready()) << city.error();
        std::string error;
        ASSERT_TRUE(pads.Start(error)) << error;
        ASSERT_TRUE(pad.ok()) << pad.error();
        city.runtime().Get<engine::Input>().StartRecording();
        Hold(0.1f);
        ASSERT_TRUE(pads.connected());
    }
    // Frames as the window runs them: the pad's events to the input source, then the step.
    void Hold(float seconds) {
        engine::Input& input = city.runtime().Get<engine::Input>();
        for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5f); ++i) {
            std::vector<engine::WindowEvent> events;
            pads.Poll(events);
            engine::FeedInput(&input.window(), events, 1280, 720);
            city.runtime().Step(kFrame);
        }
    }
    // A press of a face button, as a thumb does it: down for a few frames, then up.
    void Press(PadButton button) {
        pad.Button(button, true);
        Hold(0.1f);
        pad.Button(button, false);
        Hold(0.1f);
    }
    float CameraHeading() { return Heading(city.Find("MainCamera").transform().forward()); }

    City city;
    engine::Gamepads pads;  // before the pad, which must go first
    engine::testing::VirtualGamepad pad;
};

TEST_F(GamepadPlayTest, OnFootTheSticksWalkAndLookAndAtTheWheelTheTriggersDriveAndTheStickSteers) {
    GameObject& player = city.Find("Player");
    GameObject& car = city.Find("Car1");

    // FIRE raises the rifle, as the on-screen button does; AIM's press and release lowers it.
    auto* shooter = city.runtime().FindObjectOfType<game::ThirdPersonShooter>();
    ASSERT_NE(shooter, nullptr);
    Press(PadButton::South);
    EXPECT_TRUE(shooter->aim);
    Press(PadButton::West);
    EXPECT_FALSE(shooter->aim);
    // Holding B crouches; letting go stands.
    pad.Button(PadButton::East, true);
    Hold(0.2f);
    EXPECT_TRUE(shooter->crouching);
    pad.Button(PadButton::East, false);
    Hold(0.1f);
    EXPECT_FALSE(shooter->crouching);

    // The left stick forward walks the player where the camera looks (east), to the car.
    ASSERT_LT(AngleBetween(CameraHeading(), 90.0f), 1.0f);
    const Vector3 start = player.transform().position();
    pad.Axis(PadAxis::LeftY, 1.0f);
    Hold(5.2f);
    pad.Axis(PadAxis::LeftY, 0.0f);
    Hold(0.3f);
    const Vector3 walked = player.transform().position() - start;
    EXPECT_GT(Flat(walked), 15.0f);
    EXPECT_LT(AngleBetween(Heading(walked), 90.0f), 10.0f) << "walked at " << Heading(walked);

    // The right stick turns the view; let go, it stays where it turned to.
    pad.Axis(PadAxis::RightX, 1.0f);
    Hold(0.4f);
    pad.Axis(PadAxis::RightX, 0.0f);
    Hold(0.5f);
    const float looked = CameraHeading();
    EXPECT_GT(AngleBetween(looked, 90.0f), 20.0f);
    Hold(0.5f);
    EXPECT_LT(AngleBetween(CameraHeading(), looked), 1.0f);

    // North is GET IN beside the car.
    ASSERT_EQ(city.shared().vehicle.get(), &car);
    Press(PadButton::North);
    ASSERT_TRUE(city.shared().inVehicle);

    // At the wheel the stick's forward is no gas: only the triggers drive.
    const Vector3 parked = car.transform().position();
    pad.Axis(PadAxis::LeftY, 1.0f);
    Hold(1.0f);
    pad.Axis(PadAxis::LeftY, 0.0f);
    EXPECT_LT(Flat(car.transform().position() - parked), 0.5f);

    pad.Axis(PadAxis::RightTrigger, 1.0f);
    Hold(2.0f);
    const Vector3 rolled = car.transform().position() - parked;
    EXPECT_GT(Flat(rolled), 5.0f);
    const float heading = Heading(car.transform().forward());
    const Vector3 before = car.transform().position();
    Hold(0.25f);
    const float speed = Flat(car.transform().position() - before) / 0.25f;  // [Units: m/s]
    EXPECT_GT(speed, 4.0f);

    pad.Axis(PadAxis::LeftX, 1.0f);  // steer right, gas still on
    Hold(1.0f);
    pad.Axis(PadAxis::LeftX, 0.0f);
    pad.Axis(PadAxis::RightTrigger, 0.0f);
    const float turned = std::remainder(Heading(car.transform().forward()) - heading, 360.0f);
    EXPECT_GT(turned, 15.0f) << "steering right turns clockwise seen from above";

    // The left trigger brakes the car to a stop.
    pad.Axis(PadAxis::LeftTrigger, 1.0f);
    Hold(1.5f);
    pad.Axis(PadAxis::LeftTrigger, 0.0f);
    const Vector3 braked = car.transform().position();
    Hold(0.25f);
    EXPECT_LT(Flat(car.transform().position() - braked) / 0.25f, 2.0f);

    // Start pauses and resumes.
    Press(PadButton::Start);
    EXPECT_EQ(city.runtime().time.timeScale, 0.0f);
    Press(PadButton::Start);
    EXPECT_EQ(city.runtime().time.timeScale, 1.0f);

    // North again is GET OUT.
    Press(PadButton::North);
    EXPECT_FALSE(city.shared().inVehicle);
    EXPECT_EQ(player.tag, "Player");

    // The run's input, written out and read back, replays to the same state.
    ExpectReplaysToTheSameState(city.runtime());
}

// The menus are worked with the pad alone: the d-pad (or the stick) moves the focus, A
// presses, B is back; on a menu A fires nothing.
TEST_F(GamepadPlayTest, TheDpadAndAWorkTheTitleAndThePausePanel) {
    engine::Runtime& runtime = city.runtime();
    auto* shooter = runtime.FindObjectOfType<game::ThirdPersonShooter>();
    ASSERT_NE(shooter, nullptr);
    // Pause with Start: the pad is in use, so the focus is on the top button at once.
    Press(PadButton::Start);
    ASSERT_EQ(runtime.time.timeScale, 0.0f);
    const engine::Button* focused = runtime.Get<engine::Ui>().focusHighlight();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->gameObject().name, "ResumeButton");
    Press(PadButton::South);
    EXPECT_EQ(runtime.time.timeScale, 1.0f);
    EXPECT_FALSE(shooter->aim) << "A on the panel fired";
    EXPECT_EQ(runtime.Get<engine::Ui>().focusHighlight(), nullptr);

    // Pause again; the stick held down moves to RETRY, then after a pause on to QUIT.
    Press(PadButton::Start);
    pad.Axis(PadAxis::LeftY, -1.0f);
    Hold(0.5f);
    pad.Axis(PadAxis::LeftY, 0.0f);
    Hold(0.1f);
    EXPECT_EQ(runtime.Get<engine::Ui>().focusHighlight()->gameObject().name, "PauseQuitButton");
    Press(PadButton::South);
    ASSERT_EQ(runtime.scenes.GetActiveScene().name, "Title");

    // On the title (nothing pressed there yet) the first push shows the focus on PLAY; down
    // goes to the row of levels, then GRAPHICS.
    engine::Ui& ui = runtime.Get<engine::Ui>();
    const auto focusName = [&ui] {
        return ui.focusHighlight() ? ui.focusHighlight()->gameObject().name : std::string();
    };
    const auto focusPanel = [&ui] {
        const engine::Button* button = ui.focusHighlight();
        return button ? button->transform().parent()->gameObject().name : std::string();
    };
    Press(PadButton::DpadDown);
    EXPECT_EQ(focusName(), "PlayButton");
    Press(PadButton::DpadDown);
    EXPECT_EQ(focusName(), "Level1Button");
    Press(PadButton::DpadDown);
    ASSERT_EQ(focusName(), "GraphicsButton");
    // The graphics panel slides over the menu: the focus follows onto its buttons, and back.
    Press(PadButton::South);
    Hold(1.0f);
    EXPECT_EQ(focusPanel(), "GraphicsPanel");
    // B closes the panel by its BACK button: it does not quit the game as the title's back key.
    Press(PadButton::East);
    Hold(1.0f);
    EXPECT_EQ(focusPanel(), "TitleMenu");
    EXPECT_FALSE(runtime.Get<engine::Application>().quitRequested());
    ASSERT_EQ(focusName(), "GraphicsButton");
    Press(PadButton::South);
    Hold(1.0f);
    EXPECT_EQ(focusPanel(), "GraphicsPanel");
    Press(PadButton::DpadDown);
    ASSERT_EQ(focusName(), "GraphicsBackButton");
    Press(PadButton::South);
    Hold(1.0f);
    EXPECT_EQ(focusPanel(), "TitleMenu");
    for (int i = 0; i < 4; ++i) Press(PadButton::DpadUp);
    ASSERT_EQ(focusName(), "PlayButton");
    Press(PadButton::South);
    ASSERT_EQ(runtime.scenes.GetActiveScene().name, "City");
    Hold(0.2f);

    // In play B is CROUCH again; on the pause panel it is the back key (to the title).
    Press(PadButton::Start);
    Press(PadButton::East);
    EXPECT_EQ(runtime.scenes.GetActiveScene().name, "Title");

    // The run replays to the same state.
    ExpectReplaysToTheSameState(runtime);
    EXPECT_EQ(runtime.scenes.GetActiveScene().name, "Title");
}

}  // namespace
}  // namespace app
