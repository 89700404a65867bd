/*
 * Checks how TakeAdvertPresses filters window events while an interstitial covers the game. The
 * fixture puts a covering advert on screen under a chosen clock; each test then passes hand-made
 * events through the function and looks at what is left in the vector and whether the advert still
 * covers. The same 1280 by 720 size goes to the close button's rectangle and to each call, so that
 * the presses land where the function looks for the button.
 */
#include "app/window_run.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/ads/ad_layout.h"
#include "engine/ads/ads.h"
#include "engine/testing/runtime_fixture.h"

namespace app {
namespace {

using Kind = engine::WindowEvent::Kind;

engine::WindowEvent Press(Kind kind, float x, float y) {
    engine::WindowEvent e;
    e.kind = kind;
    e.position = {x, y};
    return e;
}

// A covering interstitial on the given clock, and the screen's close button.
class CoveredWindow : public engine::testing::RuntimeFixture {
protected:
    engine::Ads& ads = runtime.Get<engine::Ads>();
    std::shared_ptr<engine::Ad> ad;
    const engine::AdRect close = engine::CloseButtonRect(1280, 720);

    void Cover(engine::Ads::Clock clock) {
        ads.Configure(engine::AdsConfig{.interstitialLatency = 0.0f});
        ad = ads.CreateInterstitial(std::string(engine::sample_ad_units::kAndroidInterstitial));
        // With zero latency, one stepped frame is enough for the request to load before Show.
        ad->LoadAd(ads.BuildRequest());
        StepFrames(1);
        ads.SetClock(clock);
        ad->Show();
        ASSERT_TRUE(ads.OnScreen().covering);
    }
};

TEST_F(CoveredWindow, TheCloseButtonClosesTheAdvertAndNoPressReachesTheGame) {
    Cover(engine::Ads::Clock::RealTime);
    std::vector<engine::WindowEvent> events = {
        Press(Kind::FingerDown, 640, 360), Press(Kind::FingerMove, 650, 360),
        Press(Kind::FingerUp, 650, 360), Press(Kind::KeyDown, 0, 0)};
    TakeAdvertPresses(runtime, events, 1280, 720);
    // FingerDown and FingerMove go, FingerUp and KeyDown stay in their order. An ASSERT, since
    // events[0] is read next.
    ASSERT_EQ(events.size(), 2u) << "the release and the key stay";
    EXPECT_EQ(events[0].kind, Kind::FingerUp);
    EXPECT_TRUE(ads.OnScreen().covering) << "a press off the close button";

    events = {Press(Kind::MouseDown, close.x + close.width / 2, close.y + close.height / 2)};
    TakeAdvertPresses(runtime, events, 1280, 720);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(ads.OnScreen().covering);

    events = {Press(Kind::MouseDown, 640, 360)};
    TakeAdvertPresses(runtime, events, 1280, 720);
    EXPECT_EQ(events.size(), 1u) << "with nothing covering, presses go to the game";
}

TEST_F(CoveredWindow, OnTheSteppedClockTheAdvertIsNotClosedByHand) {
    Cover(engine::Ads::Clock::Stepped);
    // One unit in from the corner is still on the button, so only the clock differs from the press
    // that closed the advert above.
    std::vector<engine::WindowEvent> events = {Press(Kind::FingerDown, close.x + 1, close.y + 1)};
    TakeAdvertPresses(runtime, events, 1280, 720);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(ads.OnScreen().covering) << "a replay could not repeat the press";
}

}  // namespace
}  // namespace app
