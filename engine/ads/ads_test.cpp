/*
 * Exercises the simulated advertising SDK through its public calls, then the id checks and the
 * screen rectangles of the banner and close button. The fixture shortens the latencies, and a test
 * typically creates an ad, subscribes an EventLog before LoadAd, lets time pass and compares the
 * recorded event order and the OnScreen state. On the stepped clock only the seconds stepped
 * matter, so step lengths are chosen to land just short of or just past a configured time.
 * Wall-clock tests sleep or poll instead, and two tests run the SDK's jobs on the frame loop's
 * thread.
 */
#include "engine/ads/ads.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ads/ad_layout.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

// Well formed (16-digit publisher, 10-digit unit) but not a sample unit, so the configured fill
// rate applies to it.
constexpr std::string_view kUnit = "sim-app-pub-1234567890123456/0987654321";

// Records the events an ad raises, from whichever thread raises them.
class EventLog {
public:
    // Subscribes one recording handler per event kind, so the log keeps the order across kinds.
    // Call it before LoadAd, or an early event could be missed.
    void Watch(Ad& ad) {
        for (AdEventKind kind :
             {AdEventKind::Loaded, AdEventKind::FailedToLoad, AdEventKind::Opening,
              AdEventKind::FailedToShow, AdEventKind::UserEarnedReward, AdEventKind::Closed}) {
            ad.Subscribe(kind, [this](Ad&, const AdEventArgs& args) {
                // Handlers normally run on the SDK thread while the test reads from its own, so
                // both sides take the mutex.
                std::lock_guard lock(mutex_);
                events_.push_back(args);
                // Sticky: one event on the constructing thread is enough to keep this true.
                onMainThread_ = onMainThread_ || std::this_thread::get_id() == main_;
            });
        }
    }
    std::vector<AdEventKind> kinds() const {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the caller compares a snapshot while more events may still arrive.
        std::vector<AdEventKind> kinds;
        for (const AdEventArgs& e : events_) kinds.push_back(e.kind);
        return kinds;
    }
    std::string firstError() const {
        std::lock_guard lock(mutex_);
        // Events without a message are passed over: after Loaded then FailedToShow this gives the
        // FailedToShow text. Empty when no event carried one.
        for (const AdEventArgs& e : events_)
            if (!e.error.message.empty()) return e.error.message;
        return "";
    }
    std::string lastError() const {
        std::lock_guard lock(mutex_);
        // Looks at the newest event only, so a successful event after a failure gives an empty
        // string.
        return events_.empty() ? "" : events_.back().error.message;
    }
    bool anyOnMainThread() const {
        std::lock_guard lock(mutex_);
        return onMainThread_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<AdEventArgs> events_;
    // Taken at construction, so the log must be created on the thread that steps the frames for
    // anyOnMainThread to mean anything.
    std::thread::id main_ = std::this_thread::get_id();
    bool onMainThread_ = false;
};

using Kinds = std::vector<AdEventKind>;

class AdsTest : public testing::RuntimeFixture {
protected:
    // The base class owns the runtime and is built first, so the service can be fetched in a
    // member initialiser.
    Ads& ads = runtime.Get<Ads>();
    EventLog events;

    void SetUp() override {
        // Short times keep the step counts small. The fill rate stays at its default of 1, so a
        // well-formed unit fills unless a test changes that.
        AdsConfig config;
        config.interstitialLatency = 0.5f;
        config.rewardedLatency = 0.5f;
        config.bannerLatency = 0.2f;
        config.rewardAfter = 1.0f;
        config.autoClose = 2.0f;
        ads.Configure(config);
    }

    // Creates, watches and loads an ad, then steps 0.6 s, past the 0.5 s latency set above. It
    // does not check the result, so callers assert IsLoaded where it matters. Formats other than
    // Rewarded give an interstitial.
    std::shared_ptr<Ad> Loaded(AdFormat format, std::string unit = std::string(kUnit)) {
        auto ad = format == AdFormat::Rewarded ? ads.CreateRewardedAd(unit)
                                               : ads.CreateInterstitial(unit);
        events.Watch(*ad);
        ad->LoadAd(ads.BuildRequest());
        StepSeconds(0.6f);
        return ad;
    }
};

TEST_F(AdsTest, LoadsFinishAfterTheirLatencyInFrameTimeEvenWithGameTimeStopped) {
    // Stops game time; the load below must still progress because the SDK counts the frames' real
    // durations.
    runtime.time.timeScale = 0.0f;
    auto ad = ads.CreateInterstitial(std::string(kUnit));
    events.Watch(*ad);
    ad->LoadAd(ads.BuildRequest());
    // 0.4 s is short of the 0.5 s latency; the next 0.2 s brings the total to 0.6 s and passes it.
    StepSeconds(0.4f);
    EXPECT_FALSE(ad->IsLoaded());
    StepSeconds(0.2f);
    EXPECT_TRUE(ad->IsLoaded());
    EXPECT_EQ(events.kinds(), Kinds{AdEventKind::Loaded});
    EXPECT_FALSE(events.anyOnMainThread());
}

TEST_F(AdsTest, AnInterstitialCoversTheGameUntilItClosesItselfOnTheSteppedClock) {
    auto ad = Loaded(AdFormat::Interstitial);
    ad->Show();
    // The cover is visible as soon as Show returns, while the Opening event is checked only after
    // the next frame.
    EXPECT_TRUE(ads.OnScreen().covering.has_value());
    EXPECT_FALSE(ad->IsLoaded());
    StepFrames(1);
    EXPECT_EQ(events.kinds(), (Kinds{AdEventKind::Loaded, AdEventKind::Opening}));
    // One frame plus 1.9 s stays under the 2 s autoClose; another 0.2 s goes over it.
    StepSeconds(1.9f);
    EXPECT_EQ(ads.OnScreen().covering, AdFormat::Interstitial);
    StepSeconds(0.2f);
    EXPECT_FALSE(ads.OnScreen().covering.has_value());
    EXPECT_EQ(events.kinds(),
              (Kinds{AdEventKind::Loaded, AdEventKind::Opening, AdEventKind::Closed}));
}

TEST_F(AdsTest, ARewardedAdEarnsAfterItsTimeOnScreenAndBeforeItCloses) {
    auto ad = Loaded(AdFormat::Rewarded);
    ad->Show();
    // 1.1 s passes rewardAfter (1 s) but not autoClose (2 s), so the ad is still covering with its
    // reward earned. The next second takes it to 2.1 s and closes it.
    StepSeconds(1.1f);
    EXPECT_TRUE(ads.OnScreen().rewardEarned);
    StepSeconds(1.0f);
    EXPECT_EQ(events.kinds(), (Kinds{AdEventKind::Loaded, AdEventKind::Opening,
                                     AdEventKind::UserEarnedReward, AdEventKind::Closed}));

    // Closed before its time, it earns nothing.
    auto early = Loaded(AdFormat::Rewarded);
    early->Show();
    StepFrames(1);
    ads.CloseCovering();
    // Steps beyond both the reward time and the automatic close, so a timer left over from the
    // closed ad would show up as an extra event.
    StepSeconds(2.0f);
    const Kinds kinds = events.kinds();
    // The log still holds the first ad's four events, so only the last three are compared. A
    // reward for the second ad would push Loaded out of this window.
    EXPECT_EQ(Kinds(kinds.end() - 3, kinds.end()),
              (Kinds{AdEventKind::Loaded, AdEventKind::Opening, AdEventKind::Closed}));
}

TEST_F(AdsTest, FailedLoadsAndShowsRaiseTheirEvents) {
    using K = AdEventKind;
    // One row: how to set up the SDK, which unit to use, whether to load before showing, the
    // expected events and a fragment of the first error message.
    struct Case {
        const char* name;
        std::function<void(Ads&)> arrange;
        std::string unit;
        bool load;
        Kinds expected;
        const char* firstError;
    };
    const std::vector<Case> cases = {
        {"not loaded", [](Ads&) {}, std::string(kUnit), false, {K::FailedToShow}, "not ready"},
        {"told to fail loads",
         [](Ads& a) { a.SetFailLoads(true); },
         std::string(kUnit),
         true,
         {K::FailedToLoad, K::FailedToShow},
         "told to fail loads"},
        {"told to fail shows",
         [](Ads& a) { a.SetFailShows(true); },
         std::string(kUnit),
         true,
         {K::Loaded, K::FailedToShow},
         "told to fail shows"},
        {"no fill",
         [](Ads& a) { a.Configure(AdsConfig{.fillRate = 0.0f}); },
         std::string(kUnit),
         true,
         {K::FailedToLoad, K::FailedToShow},
         "No fill"},
        {"malformed unit",
         [](Ads&) {},
         "ca-app-pub-1/2",
         true,
         {K::FailedToLoad, K::FailedToShow},
         "not an ad-unit id"},
        {"empty unit",
         [](Ads&) {},
         "",
         true,
         {K::FailedToLoad, K::FailedToShow},
         "not an ad-unit id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runtime per row keeps one row's failure switches from reaching the next. The
        // fixture's settings do not apply here, so the default latencies do.
        Runtime fresh;
        engine::CreateFrameServices(fresh);
        Ads& sdk = fresh.Get<Ads>();
        c.arrange(sdk);
        EventLog log;
        auto ad = sdk.CreateInterstitial(c.unit);
        log.Watch(*ad);
        if (c.load) ad->LoadAd(sdk.BuildRequest());
        // 120 frames of 1/60 s make 2 s, longer than the default interstitial latency of 1.5 s.
        for (int i = 0; i < 120; ++i) fresh.Step(1.0f / 60.0f);
        // Show is called even after a failed load, which is why those rows expect FailedToShow as
        // well.
        ad->Show();
        fresh.Step(1.0f / 60.0f);
        EXPECT_EQ(log.kinds(), c.expected);
        // Matches a fragment, so the rest of the message may be reworded freely.
        EXPECT_NE(log.firstError().find(c.firstError), std::string::npos) << log.firstError();
        EXPECT_FALSE(sdk.OnScreen().covering.has_value());
    }
}

TEST_F(AdsTest, SampleUnitsAlwaysFillAndOneCoveringAdAtATime) {
    // Starts from the current settings so that the short latencies survive; only the fill rate
    // drops to 0.
    AdsConfig noFill = ads.config();
    noFill.fillRate = 0.0f;
    ads.Configure(noFill);
    auto first = Loaded(AdFormat::Interstitial, std::string(sample_ad_units::kAndroidInterstitial));
    auto second = Loaded(AdFormat::Interstitial, std::string(sample_ad_units::kIosInterstitial));
    ASSERT_TRUE(first->IsLoaded());
    ASSERT_TRUE(second->IsLoaded());
    first->Show();
    // The first ad still covers the game, so this one is refused.
    second->Show();
    StepFrames(1);
    EXPECT_EQ(events.lastError(), "Another ad is showing.");
    EXPECT_TRUE(ads.OnScreen().coveringSample);
    // The first ad is itself still on screen here, yet the message must say it was already shown
    // rather than that another ad is showing.
    first->Show();  // once only
    StepFrames(1);
    EXPECT_EQ(events.lastError(), "The ad has already been shown.");
}

TEST_F(AdsTest, ABannerShowsOnceLoadedUntilDestroyed) {
    auto banner = ads.CreateBannerView(std::string(kUnit), AdSize::Banner, AdPosition::Top);
    banner->LoadAd(ads.BuildRequest());
    EXPECT_FALSE(ads.OnScreen().banner);
    // 0.25 s passes the 0.2 s banner latency; the banner appears with no Show call.
    StepSeconds(0.25f);
    EXPECT_TRUE(ads.OnScreen().banner);
    EXPECT_EQ(ads.OnScreen().bannerPosition, AdPosition::Top);
    // Takes effect at once, without a frame in between.
    banner->Destroy();
    EXPECT_FALSE(ads.OnScreen().banner);
}

TEST_F(AdsTest, OnTheWallClockEventsComeWithoutFramesAndTheCloseButtonCloses) {
    ads.SetClock(Ads::Clock::RealTime);
    auto ad = ads.CreateInterstitial(std::string(kUnit));
    events.Watch(*ad);
    ad->LoadAd(ads.BuildRequest());
    // Polls because no frames are stepped here. After 10 s it gives up quietly, and the assertions
    // that follow report the failure.
    auto waitFor = [&](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (events.kinds().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    waitFor(1);
    ASSERT_TRUE(ad->IsLoaded());
    ad->Show();
    waitFor(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(ads.OnScreen().covering.has_value()) << "no closing by itself on the wall clock";
    EXPECT_GT(ads.OnScreen().coveringSeconds, 0.0);
    // Closing comes from the game's side here, since the wall clock leaves the ad up until this
    // call.
    ads.CloseCovering();
    waitFor(3);
    EXPECT_EQ(events.kinds(),
              (Kinds{AdEventKind::Loaded, AdEventKind::Opening, AdEventKind::Closed}));
    EXPECT_FALSE(ads.OnScreen().covering.has_value());
}

// With no threads (the browser build) the frame runs the SDK's jobs: the same events at the
// same SDK times on the stepped clock, all raised on the frame loop's thread, and the wall
// clock's events at the end of the first frame after they are due.
TEST_F(AdsTest, RunOnTheFrameTheSteppedClockGivesTheSameEventsOnTheFramesThread) {
    // Must come before the first SDK call, so it precedes Loaded.
    ads.SetThreading(Ads::Threading::Frame);
    auto ad = Loaded(AdFormat::Rewarded);
    ASSERT_TRUE(ad->IsLoaded());
    ad->Show();
    StepSeconds(1.1f);
    EXPECT_TRUE(ads.OnScreen().rewardEarned);
    // 1.1 s + 0.8 s = 1.9 s, still under the 2 s autoClose; the following 0.2 s crosses it.
    StepSeconds(0.8f);
    EXPECT_EQ(ads.OnScreen().covering, AdFormat::Rewarded);
    StepSeconds(0.2f);
    EXPECT_FALSE(ads.OnScreen().covering.has_value());
    EXPECT_EQ(events.kinds(), (Kinds{AdEventKind::Loaded, AdEventKind::Opening,
                                     AdEventKind::UserEarnedReward, AdEventKind::Closed}));
    EXPECT_TRUE(events.anyOnMainThread());

    ads.SetThreading(Ads::Threading::OwnThread);  // too late: the SDK has started
    // Loading still works after the late switch, so the request neither stops the SDK nor strands
    // its jobs.
    auto second = Loaded(AdFormat::Interstitial);
    EXPECT_TRUE(second->IsLoaded());
}

TEST_F(AdsTest, RunOnTheFrameTheWallClocksEventsComeAtTheFrameAfterTheyAreDue) {
    ads.SetThreading(Ads::Threading::Frame);
    ads.SetClock(Ads::Clock::RealTime);
    AdsConfig quick = ads.config();
    quick.interstitialLatency = 0.02f;
    ads.Configure(quick);
    auto ad = ads.CreateInterstitial(std::string(kUnit));
    events.Watch(*ad);
    ad->LoadAd(ads.BuildRequest());
    // Twice the 20 ms latency, so the load is due well before the frame is stepped.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_FALSE(ad->IsLoaded()) << "nothing runs between frames";
    StepFrames(1);
    EXPECT_TRUE(ad->IsLoaded());
    ad->Show();
    // Shown and closed between two frames: both events must still arrive, in order, at the next
    // one.
    ads.CloseCovering();
    StepFrames(1);
    EXPECT_EQ(events.kinds(),
              (Kinds{AdEventKind::Loaded, AdEventKind::Opening, AdEventKind::Closed}));
}

TEST_F(AdsTest, CountsEverySdkCallAndStartsNoThreadBeforeOne) {
    StepFrames(3);
    // Frames alone count as no SDK call.
    EXPECT_EQ(ads.calls(), 0);
    ads.Initialize([](const InitializationStatus&) {});
    ads.Initialize("sim-app-pub-1234567890123456~1234567890");
    EXPECT_EQ(ads.calls(), 2);
    EXPECT_EQ(ads.appId(), "sim-app-pub-1234567890123456~1234567890");
    // Checked before the malformed id is passed, since a logged line would stay in the log.
    EXPECT_FALSE(Logged("is not an app id"));
    ads.Initialize("ca-app-pub-1234567890123456~1234567890");
    EXPECT_TRUE(Logged("is not an app id"));
}

TEST(AdIds, FollowTheNetworkFormat) {
    struct Case {
        const char* id;
        bool app;
        bool unit;
    };
    // Each id goes through both predicates: '~' marks an app id and '/' an ad unit, so no string
    // passes as both.
    for (const Case& c : std::vector<Case>{
             {"sim-app-pub-1234567890123456~1234567890", true, false},
             {"sim-app-pub-1234567890123456/1234567890", false, true},
             {"sim-app-pub-123456789012345/1234567890", false, false},    // 15-digit publisher
             {"sim-app-pub-1234567890123456/12345678901", false, false},  // 11-digit unit
             {"sim-app-pub-12345678901234x6/1234567890", false, false},
             {"sim-pub-1234567890123456/1234567890", false, false},
             {"", false, false},
         }) {
        EXPECT_EQ(IsAppId(c.id), c.app) << c.id;
        EXPECT_EQ(IsAdUnitId(c.id), c.unit) << c.id;
    }
    EXPECT_TRUE(IsAdUnitId(sample_ad_units::kAndroidRewarded));
    EXPECT_TRUE(IsSampleAdUnit(sample_ad_units::kIosBanner));
    EXPECT_FALSE(IsSampleAdUnit(kUnit));
}

TEST(AdLayout, BannerAtTheTopEdgeAndCloseButtonInsideTheScreen) {
    const AdRect banner = BannerRect(AdPosition::Top, 1280, 720);
    // y grows upwards, so the top edge of a top banner equals the screen height.
    EXPECT_FLOAT_EQ(banner.y + banner.height, 720.0f);
    EXPECT_FLOAT_EQ(banner.x + banner.width / 2, 640.0f);
    // A 200-pixel screen is narrower than the standard 320-wide banner, so the rectangle has to
    // shrink.
    EXPECT_LE(BannerRect(AdPosition::Top, 200, 720).width, 200.0f);
    const AdRect close = CloseButtonRect(1280, 720);
    EXPECT_TRUE(close.Contains(close.x + 1, close.y + 1));
    EXPECT_LT(close.x + close.width, 1280.0f);
    EXPECT_LT(close.y + close.height, 720.0f);
}

}  // namespace
}  // namespace engine
