/*
 * Runs the advert scheduler against an ads service whose latencies and failures the tests choose,
 * on a clock that moves only when a test steps it. The usual path is to add the scheduler, step
 * until it has started and its ads have loaded, raise a request flag, and step again while the
 * service shows and closes the advert. Results are read from the shared flags, the time scale, the
 * listener's volume and what is on screen. The last test calls the event handlers from threads of
 * its own, to check that their effects reach the game only through the frame loop.
 */
#include "game/frontend/admob_ads.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "engine/audio/audio_listener.h"
#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "game/state/saved_progress.h"

namespace game {
namespace {

class AdmobAdsTest : public engine::testing::RuntimeFixture {
protected:
    engine::Ads& ads = runtime.Get<engine::Ads>();

    // These figures set the step lengths used below: 0.6 s outlasts the 0.5 s load of an
    // interstitial or rewarded ad, a reward is earned after 1 s on screen, and an advert closes
    // itself after 2 s.
    void SetUp() override {
        engine::AdsConfig config;
        config.bannerLatency = 0.2f;
        config.interstitialLatency = 0.5f;
        config.rewardedLatency = 0.5f;
        config.rewardAfter = 1.0f;
        config.autoClose = 2.0f;
        ads.Configure(config);
    }

    // The component starts in the next stepped frame, so a test can still set AllAdsOff or
    // UseTestAds on the returned reference before the start reads them.
    AdmobAds& Scheduler(std::string name = "AdsManager") {
        engine::GameObject& object = Object(std::move(name));
        object.tag = "AdsManager";
        return object.AddComponent<AdmobAds>();
    }
    AdmobAds::Statics& flags() { return runtime.statics<AdmobAds>(); }
    float volume() { return engine::AudioListener::volume(runtime); }
    // The banner is reported in a field of its own, so a visible banner does not count as covering
    // the game.
    bool covered() { return ads.OnScreen().covering.has_value(); }
};

TEST_F(AdmobAdsTest, WithAllAdsOffNothingReachesTheSdkAndRewardsAreGrantedAtOnce) {
    Scheduler().AllAdsOff = true;
    flags().ShowFSAd = true;
    StepFrames(1);
    EXPECT_TRUE(flags().VideoRewardEarned);
    EXPECT_TRUE(flags().RewardVideoIsLoaded);
    EXPECT_FALSE(flags().ShowFSAd) << "the request is used up";

    flags().VideoRewardEarned = false;
    flags().ShowRewardedVideo = true;
    StepFrames(1);
    EXPECT_TRUE(flags().VideoRewardEarned);
    EXPECT_FALSE(flags().ShowRewardedVideo);
    // Four seconds pass the 2.6 s banner delay as well, so a banner request that ignored AllAdsOff
    // would show in the call count.
    StepSeconds(4.0f);
    EXPECT_EQ(ads.calls(), 0);
    EXPECT_FALSE(covered());
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
}

TEST_F(AdmobAdsTest, StartClearsTheFlagsAndInitialisesWithTheAppId) {
    AdmobAds& scheduler = Scheduler();
    // The flags belong to the runtime and not to the component, so values can be there before the
    // scheduler starts; all four are raised to show that the start clears each one.
    flags() = {true, true, true, true};
    StepFrames(1);
    EXPECT_FALSE(flags().ShowFSAd || flags().ShowRewardedVideo || flags().VideoRewardEarned ||
                 flags().RewardVideoIsLoaded);
    EXPECT_EQ(ads.appId(), scheduler.AndroidAppID);
    EXPECT_TRUE(engine::IsAppId(scheduler.AndroidAppID) && engine::IsAppId(scheduler.iOSAppID));
    for (const std::string* unit :
         {&scheduler.AndroidBannerAdID, &scheduler.AndroidInterstitialAdID,
          &scheduler.iOSBannerAdID, &scheduler.iOSInterstitialAdID, &scheduler.iOSRewardedAdID})
        EXPECT_TRUE(engine::IsAdUnitId(*unit)) << *unit;
}

TEST_F(AdmobAdsTest, AnInterstitialAskedForBeforeOneHasLoadedIsDroppedAndAskedForAgain) {
    ads.SetFailLoads(true);  // the first interstitial never loads
    Scheduler();
    // 0.6 s passes the 0.5 s load latency, so the first load has already failed by the time loads
    // may succeed again.
    StepSeconds(0.6f);
    ads.SetFailLoads(false);
    flags().ShowFSAd = true;
    StepFrames(2);
    EXPECT_FALSE(flags().ShowFSAd);
    EXPECT_FALSE(covered()) << "nothing had loaded";

    StepSeconds(0.6f);  // the fresh request has loaded
    // The dropped request is not remembered, so the flag has to be raised again now that an advert
    // is ready.
    flags().ShowFSAd = true;
    StepFrames(1);
    EXPECT_EQ(ads.OnScreen().covering, engine::AdFormat::Interstitial);
}

TEST_F(AdmobAdsTest, AnInterstitialMutesAndStopsTheGameAndClosingRestoresTimeScaleOne) {
    Scheduler();
    // Closing writes 1 and does not put back the earlier scale: a game at 0.5, or already stopped
    // at 0, also ends at 1.
    for (float before : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(before);
        StepSeconds(0.6f);  // the start's interstitial, or the one asked for after the last show
        runtime.time.timeScale = before;
        flags().ShowFSAd = true;
        StepFrames(1);  // shown; the SDK raises the opening at the end of the frame
        ASSERT_TRUE(covered());
        EXPECT_FLOAT_EQ(runtime.time.timeScale, before) << "effects wait for the next frame";
        StepFrames(1);
        EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.0f);
        EXPECT_FLOAT_EQ(volume(), 0.0f);
        // 2.1 s passes the 2 s automatic close and leaves frames over for the closing effect,
        // which is applied one frame after its event.
        StepSeconds(2.1f);  // it closes itself on the stepped clock
        EXPECT_FALSE(covered());
        EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
        EXPECT_FLOAT_EQ(volume(), 1.0f);
    }
}

TEST_F(AdmobAdsTest, EarningARewardRestoresTheVolumeButNotTheTimeScale) {
    AdmobAds& scheduler = Scheduler();
    scheduler.UseTestAds = true;  // this platform has no rewarded unit of its own
    // Starts from a value other than zero, so that the zero read further down can only come from
    // earning the reward.
    runtime.Get<engine::Settings>().SetInt(keys::kTimeBetweenInter, 7);
    StepSeconds(0.6f);
    EXPECT_TRUE(flags().RewardVideoIsLoaded);
    EXPECT_EQ(scheduler.AndroidRewardedAdID, engine::sample_ad_units::kAndroidRewarded);

    flags().ShowRewardedVideo = true;
    // The first frame shows the advert and the second applies the effects of its opening.
    StepFrames(2);
    EXPECT_FALSE(flags().RewardVideoIsLoaded);
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.0f);
    EXPECT_FLOAT_EQ(volume(), 0.0f);
    // This reaches the 1 s needed for the reward but stays short of the 2 s close, so the effects
    // of earning are seen while the advert is still up.
    StepSeconds(1.0f);  // on screen long enough to earn
    EXPECT_TRUE(flags().VideoRewardEarned);
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.0f) << "left to the closing event";
    EXPECT_EQ(runtime.Get<engine::Settings>().GetInt(keys::kTimeBetweenInter), 0);
    // With the second already stepped, the advert has now had more than 2.1 s and has closed.
    StepSeconds(1.1f);
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    StepSeconds(0.6f);
    EXPECT_TRUE(flags().RewardVideoIsLoaded) << "a fresh rewarded ad was requested and loaded";
}

TEST_F(AdmobAdsTest, ARewardedAdThatFailsToShowRestoresTheGameAndIsAskedForAgain) {
    Scheduler().UseTestAds = true;
    StepSeconds(0.6f);
    // The game is stopped and muted by hand first. Had both values been 1 already, the checks
    // below would pass even if the failure restored nothing.
    runtime.time.timeScale = 0.0f;
    engine::AudioListener::SetVolume(runtime, 0.0f);
    ads.SetFailShows(true);
    flags().ShowRewardedVideo = true;
    StepFrames(2);
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    StepSeconds(0.6f);
    EXPECT_TRUE(flags().RewardVideoIsLoaded);
}

TEST_F(AdmobAdsTest, StoppedGameTimeAtTheStartDelaysTheBanner) {
    runtime.time.timeScale = 0.0f;
    Scheduler();
    // Stepped time goes on while the scale is 0 but game time does not, so these five seconds take
    // nothing off the banner's delay.
    StepSeconds(5.0f);
    EXPECT_FALSE(ads.OnScreen().banner);
    runtime.time.timeScale = 1.0f;
    // 2.5 s of game time is just short of the 2.6 s delay. The next 0.4 s bring the total to 2.9
    // s, past the 2.8 s that the delay and the 0.2 s load take together.
    StepSeconds(2.5f);
    EXPECT_FALSE(ads.OnScreen().banner);
    StepSeconds(0.4f);  // 2.6 s of game time, then the banner's load
    EXPECT_TRUE(ads.OnScreen().banner);
    EXPECT_EQ(ads.OnScreen().bannerPosition, engine::AdPosition::Top);
}

TEST_F(AdmobAdsTest, ASchedulerInANewlyLoadedSceneRemovesItselfAndTheFirstCarriesOn) {
    // The source ignores the scene's name: each load builds another tagged scheduler and raises
    // the request, so loading "Level" puts a newcomer beside the survivor.
    runtime.scenes.SetSource([](engine::Runtime&, const std::string&,
                                std::string&) -> std::optional<engine::SceneBuilder> {
        return engine::SceneBuilder([](engine::Runtime& rt) {
            engine::GameObject& object = rt.CreateObject("AdsManager");
            object.tag = "AdsManager";
            object.AddComponent<AdmobAds>();
            // As the city's game manager does after a retry, in the scene's first frame.
            rt.statics<AdmobAds>().ShowFSAd = true;
        });
    });
    ASSERT_TRUE(runtime.scenes.LoadNow("Title"));
    StepFrames(1);
    engine::Ref<AdmobAds> first = runtime.FindObjectOfType<AdmobAds>();
    // No request may be pending during the wait, or the interstitial would be spent before the
    // second scene asks for it.
    flags().ShowFSAd = false;
    StepSeconds(0.6f);
    ads.Initialize("sim-app-pub-0000000000000000~0000000000");  // marks a second initialisation

    runtime.scenes.LoadScene("Level");
    StepFrames(2);
    EXPECT_EQ(runtime.FindGameObjectsWithTag("AdsManager").size(), 1u);
    ASSERT_TRUE(first);
    EXPECT_EQ(runtime.FindObjectOfType<AdmobAds>(), first.get());
    // A newcomer that ran its start would have replaced this marker with its own AndroidAppID.
    EXPECT_EQ(ads.appId(), "sim-app-pub-0000000000000000~0000000000")
        << "the newcomer did not initialise";
    // Both copies share one set of flags, so a newcomer that cleared them before going would have
    // lost the request raised while its scene was built.
    EXPECT_EQ(ads.OnScreen().covering, engine::AdFormat::Interstitial)
        << "the request reached the first";
}

// The SDK's thread raises events while the frame loop runs: effects wait for the next frame
// start and apply there in the order the events came.
TEST_F(AdmobAdsTest, HandlersHandTheirEffectsToTheFrameLoopInEventOrder) {
    AdmobAds& scheduler = Scheduler();
    StepFrames(1);
    // The handlers need a sender to be called with; the test neither loads nor shows this advert.
    auto sender =
        ads.CreateInterstitial(std::string(engine::sample_ad_units::kAndroidInterstitial));
    const engine::AdEventArgs args;

    // Joining each thread before the next begins fixes the event order: opened, closed, closed,
    // opened.
    std::thread([&] {
        scheduler.HandleOnAdOpened(*sender, args);
        scheduler.HandleOnAdClosed(*sender, args);
    }).join();
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    std::thread([&] {
        scheduler.HandleOnAdClosed(*sender, args);
        scheduler.HandleOnAdOpened(*sender, args);
    }).join();
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f) << "nothing changes off the frame loop";
    // All four waiting effects are applied in this one frame. The closing just before the last
    // opening would leave the scale at 1 if it were applied after it.
    StepFrames(1);
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.0f) << "the opening came last";
    EXPECT_FLOAT_EQ(volume(), 0.0f);

    // Atomic because the event thread sets it while the frame loop is reading it.
    std::atomic<bool> done = false;
    std::thread events([&] {
        // Each round ends with HandleOnAdClosed, so however events and frames interleave, the last
        // effect leaves the scale and the volume at 1.
        for (int i = 0; i < 300; ++i) {
            scheduler.HandleUserEarnedReward(*sender, args);
            scheduler.HandleRewardedAdOpening(*sender, args);
            scheduler.HandleRewardedAdClosed(*sender, args);
            scheduler.HandleRewardedAdFailedToShow(*sender, args);
            scheduler.HandleOnAdOpened(*sender, args);
            scheduler.HandleOnAdClosed(*sender, args);
        }
        done = true;
    });
    while (!done) runtime.Step(engine::testing::kTestFrame);
    events.join();
    // Events raised after the loop's last frame had taken its effects are still waiting, and one
    // more frame applies them before the checks.
    StepFrames(1);
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    EXPECT_TRUE(flags().VideoRewardEarned);
    EXPECT_EQ(runtime.Get<engine::Settings>().GetInt(keys::kTimeBetweenInter), 0);
}

}  // namespace
}  // namespace game
