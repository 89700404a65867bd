/*
 * Loads and shows banner, interstitial and rewarded ads on behalf of game code that talks to it
 * through shared static flags. Start sets the flags to their first values and requests the ads;
 * Update then serves the show flags and reports when a rewarded ad is ready. Ad events arrive on
 * the SDK thread, where the handlers touch no game state but post an effect to the runtime that
 * changes sound, time scale, settings and flags. A mutex-guarded link shared with the
 * subscriptions lets events arrive after the component is gone.
 */
#include "game/frontend/admob_ads.h"

#include "engine/audio/audio_listener.h"
#include "engine/storage/settings.h"
#include "game/state/saved_progress.h"

namespace game {

using engine::AdEventKind;

void AdmobAds::Describe(engine::TypeInfo<AdmobAds>& t) {
    t.Name("AdmobAds");
    t.Field("iOSAppID", &AdmobAds::iOSAppID);
    t.Field("iOSBannerAdID", &AdmobAds::iOSBannerAdID);
    t.Field("iOSInterstitialAdID", &AdmobAds::iOSInterstitialAdID);
    t.Field("iOSRewardedAdID", &AdmobAds::iOSRewardedAdID);
    t.Field("AndroidAppID", &AdmobAds::AndroidAppID);
    t.Field("AndroidBannerAdID", &AdmobAds::AndroidBannerAdID);
    t.Field("AndroidInterstitialAdID", &AdmobAds::AndroidInterstitialAdID);
    t.Field("AndroidRewardedAdID", &AdmobAds::AndroidRewardedAdID);
    t.Field("UseTestAds", &AdmobAds::UseTestAds);
    t.Field("AllAdsOff", &AdmobAds::AllAdsOff);
    t.Operation("InitAllAds", &AdmobAds::InitAllAds);
    // These four belong to the runtime's shared Statics and not to a component instance, so they
    // can be set and read without a reference to the scheduler.
    t.Static("ShowFSAd", &Statics::ShowFSAd);
    t.Static("ShowRewardedVideo", &Statics::ShowRewardedVideo);
    t.Static("VideoRewardEarned", &Statics::VideoRewardEarned);
    t.Static("RewardVideoIsLoaded", &Statics::RewardVideoIsLoaded);
}

// The link is created before the copy check because OnDestroy locks it without a null test, and a
// removed copy is destroyed too.
void AdmobAds::Awake() {
    runtime_ = &runtime();
    self_ = this;
    link_ = std::make_shared<HandlerLink>();
    link_->scheduler = this;
    // The scheduler that came with an earlier scene stays; a newcomer goes, and is disabled
    // at once so that it neither starts nor steps in the frame before its removal.
    if (runtime().FindGameObjectsWithTag("AdsManager").size() > 1) {
        // Start and Update also test this flag. A copy that got through Start would reset the
        // shared flags under the scheduler that stays and request a second set of ads.
        removedAsCopy_ = true;
        SetEnabled(false);
        runtime().Destroy(gameObject());
        return;
    }
    runtime().DontDestroyOnLoad(gameObject());
}

// Taking the lock waits for a handler that is running on the SDK thread; later events find a null
// scheduler and do nothing. The link itself lives on, because the subscriptions hold shared
// ownership of it.
void AdmobAds::OnDestroy() {
    std::lock_guard lock(link_->mutex);
    link_->scheduler = nullptr;
}

void AdmobAds::Start() {
    if (removedAsCopy_) return;
    Statics& shared = statics<AdmobAds>();
    // With ads off the reward counts as earned and a video as loaded, so code waiting on either
    // flag can go on. Returning here also keeps the SDK from being initialised.
    if (AllAdsOff) {
        shared.VideoRewardEarned = true;
        shared.RewardVideoIsLoaded = true;
        return;
    }
    shared.ShowFSAd = false;
    shared.ShowRewardedVideo = false;
    shared.VideoRewardEarned = false;
    shared.RewardVideoIsLoaded = false;
    // The ids must be replaced before InitAllAds, as the requests read these fields when they
    // create the ads.
    if (UseTestAds) {
        AndroidBannerAdID = engine::sample_ad_units::kAndroidBanner;
        AndroidInterstitialAdID = engine::sample_ad_units::kAndroidInterstitial;
        AndroidRewardedAdID = engine::sample_ad_units::kAndroidRewarded;
        iOSBannerAdID = engine::sample_ad_units::kIosBanner;
        iOSInterstitialAdID = engine::sample_ad_units::kIosInterstitial;
        iOSRewardedAdID = engine::sample_ad_units::kIosRewarded;
    }
    InitAllAds();
}

// Initialisation comes before the requests. The interstitial and the rewarded ad start loading at
// once, while the banner waits in a coroutine. AllAdsOff is not tested here; Start tests it before
// calling.
void AdmobAds::InitAllAds() {
    auto& ads = runtime().Get<engine::Ads>();
    ads.Initialize([](const engine::InitializationStatus&) {});
    ads.Initialize(AndroidAppID);
    StartCoroutine(RequestBannerAfterDelay());
    RequestInterstitial();
    RequestRewardBasedVideo();
}

engine::Routine AdmobAds::RequestBannerAfterDelay() {
    co_await engine::WaitForSeconds(kBannerDelay);
    RequestBanner();
}

void AdmobAds::RequestBanner() {
    auto& ads = runtime().Get<engine::Ads>();
    bannerView =
        ads.CreateBannerView(AndroidBannerAdID, engine::AdSize::Banner, engine::AdPosition::Top);
    bannerView->LoadAd(ads.BuildRequest());
}

// Each call creates a new ad object, and handlers belong to the object, so they are attached again
// every time. They are attached before LoadAd so that no event can come ahead of them.
void AdmobAds::RequestInterstitial() {
    auto& ads = runtime().Get<engine::Ads>();
    interstitial = ads.CreateInterstitial(AndroidInterstitialAdID);
    Subscribe(*interstitial, AdEventKind::Opening, &AdmobAds::HandleOnAdOpened);
    Subscribe(*interstitial, AdEventKind::Closed, &AdmobAds::HandleOnAdClosed);
    interstitial->LoadAd(ads.BuildRequest());
}

// Also called from the effects of the failed, earned and closed events, which is how a used
// rewarded ad gets its replacement.
void AdmobAds::RequestRewardBasedVideo() {
    auto& ads = runtime().Get<engine::Ads>();
    rewardBasedVideo = ads.CreateRewardedAd(AndroidRewardedAdID);
    Subscribe(*rewardBasedVideo, AdEventKind::Opening, &AdmobAds::HandleRewardedAdOpening);
    Subscribe(*rewardBasedVideo, AdEventKind::FailedToShow,
              &AdmobAds::HandleRewardedAdFailedToShow);
    Subscribe(*rewardBasedVideo, AdEventKind::UserEarnedReward, &AdmobAds::HandleUserEarnedReward);
    Subscribe(*rewardBasedVideo, AdEventKind::Closed, &AdmobAds::HandleRewardedAdClosed);
    rewardBasedVideo->LoadAd(ads.BuildRequest());
}

// The callback captures the link and not the component, so it stays valid after the component is
// destroyed. The handler runs with the mutex held and must not do anything that takes it again,
// such as destroying the scheduler; posting an effect is enough.
void AdmobAds::Subscribe(engine::Ad& ad, AdEventKind kind, Handler handler) {
    ad.Subscribe(kind,
                 [link = link_, handler](engine::Ad& sender, const engine::AdEventArgs& args) {
                     std::lock_guard lock(link->mutex);
                     if (link->scheduler) (link->scheduler->*handler)(sender, args);
                 });
}

void AdmobAds::Update() {
    if (removedAsCopy_) return;
    Statics& shared = statics<AdmobAds>();
    if (shared.ShowFSAd) {
        // Cleared before the request is served, and also with ads off, so setting the flag gives
        // at most one show. Setting it several times between two updates counts once.
        shared.ShowFSAd = false;
        if (!AllAdsOff) {
            // One that has not loaded is dropped without a word; either way a fresh one comes.
            if (interstitial && interstitial->IsLoaded()) interstitial->Show();
            RequestInterstitial();
        }
    }
    // Readiness is polled here instead of being taken from a load event, so the flag is written on
    // the game's side only. It is raised once per loaded ad.
    if (!AllAdsOff && !shared.RewardVideoIsLoaded && rewardBasedVideo &&
        rewardBasedVideo->IsLoaded()) {
        shared.RewardVideoIsLoaded = true;
    }
    if (shared.ShowRewardedVideo) {
        shared.ShowRewardedVideo = false;
        if (AllAdsOff) {
            // With ads off the reward is given at once, without a video. RewardVideoIsLoaded stays
            // true, so the next request works the same way.
            shared.VideoRewardEarned = true;
        } else {
            shared.RewardVideoIsLoaded = false;
            if (rewardBasedVideo) rewardBasedVideo->Show();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Handlers, on the SDK thread. Only runtime_ and self_ are read here: both are set in Awake
// and never change.

template <class Effect>
void AdmobAds::PostEffect(Effect effect) {
    // Copies of the pointer and the reference are captured, not this, because the component may be
    // destroyed before the effect runs. The reference is resolved only then, so an effect can
    // receive a null scheduler and must test it before use.
    runtime_->Post([runtime = runtime_, self = self_, effect = std::move(effect)] {
        effect(*runtime, self.get());
    });
}

namespace {

// Unmuting sets full volume; the level in use before the ad is not remembered.
void Mute(engine::Runtime& runtime, bool muted) {
    engine::AudioListener::SetVolume(runtime, muted ? 0.0f : 1.0f);
}

}  // namespace

void AdmobAds::HandleOnAdOpened(engine::Ad&, const engine::AdEventArgs&) {
    PostEffect([](engine::Runtime& runtime, AdmobAds*) {
        Mute(runtime, true);
        runtime.time.timeScale = 0.0f;
    });
}

// No new interstitial is requested here, because Update already asks for one right after showing.
void AdmobAds::HandleOnAdClosed(engine::Ad&, const engine::AdEventArgs&) {
    PostEffect([](engine::Runtime& runtime, AdmobAds*) {
        Mute(runtime, false);
        runtime.time.timeScale = 1.0f;
    });
}

void AdmobAds::HandleRewardedAdOpening(engine::Ad&, const engine::AdEventArgs&) {
    PostEffect([](engine::Runtime& runtime, AdmobAds*) {
        Mute(runtime, true);
        runtime.time.timeScale = 0.0f;
    });
}

// Restores sound and time as closing does and requests another ad, but leaves the stored
// kTimeBetweenInter value alone since no video was watched.
void AdmobAds::HandleRewardedAdFailedToShow(engine::Ad&, const engine::AdEventArgs&) {
    PostEffect([](engine::Runtime& runtime, AdmobAds* scheduler) {
        Mute(runtime, false);
        runtime.time.timeScale = 1.0f;
        if (scheduler) scheduler->RequestRewardBasedVideo();
    });
}

void AdmobAds::HandleRewardedAdClosed(engine::Ad&, const engine::AdEventArgs&) {
    PostEffect([](engine::Runtime& runtime, AdmobAds* scheduler) {
        Mute(runtime, false);
        runtime.time.timeScale = 1.0f;
        // Written through the runtime, so the value is reset even when the scheduler is gone; only
        // the request for a new ad depends on it.
        runtime.Get<engine::Settings>().SetInt(keys::kTimeBetweenInter, 0);
        if (scheduler) scheduler->RequestRewardBasedVideo();
    });
}

void AdmobAds::HandleUserEarnedReward(engine::Ad&, const engine::AdEventArgs&) {
    // The time scale is left to the closing event.
    PostEffect([](engine::Runtime& runtime, AdmobAds* scheduler) {
        Mute(runtime, false);
        // Reached through the runtime as well, so the reward is kept if the scheduler has been
        // destroyed. In the code here only Start sets the flag back to false.
        runtime.statics<AdmobAds>().VideoRewardEarned = true;
        runtime.Get<engine::Settings>().SetInt(keys::kTimeBetweenInter, 0);
        if (scheduler) scheduler->RequestRewardBasedVideo();
    });
}

}  // namespace game
