#pragma once
// AdmobAds: the advert scheduler. It starts the advertising SDK, requests the banner 2.6 s of
// game time after it starts, keeps one interstitial and one rewarded ad loaded, and shows
// them when another part of the game raises a request flag, which it polls every frame.
// While an advert covers the game, the game is muted and game time stops. It lives on the
// object tagged "AdsManager" in the title scene, survives scene loads and removes any later
// copy of itself.
//
// The SDK raises its events on a thread of its own. The handlers therefore change nothing
// themselves: each hands its effects to the frame loop (Runtime::Post), which applies them
// at the start of the next frame, in the order the events came.

#include <memory>
#include <mutex>
#include <string>

#include "engine/ads/ads.h"
#include "engine/core/engine.h"
#include "game/state/advert_requests.h"

namespace game {

class AdmobAds : public engine::Behaviour {
public:
    // The request flags, kept where the game raises them (game/state/advert_requests.h).
    using StaticsKey = AdvertRequests;
    using Statics = AdvertRequests::Statics;

    // The ids of the other mobile platform: carried, and replaced under UseTestAds, but no
    // request uses them.
    std::string iOSAppID = "sim-app-pub-4417203958861032~6620481937";
    std::string iOSBannerAdID = "sim-app-pub-4417203958861032/3158820476";
    std::string iOSInterstitialAdID = "sim-app-pub-4417203958861032/8842093615";
    std::string iOSRewardedAdID = "sim-app-pub-4417203958861032/5290714483";
    std::string AndroidAppID = "sim-app-pub-7302619845520174~1946305872";
    std::string AndroidBannerAdID = "sim-app-pub-7302619845520174/4081726395";
    std::string AndroidInterstitialAdID = "sim-app-pub-7302619845520174/9517360248";
    std::string AndroidRewardedAdID;  // no rewarded unit was made for this platform
    bool UseTestAds = false;
    bool AllAdsOff = false;

    static constexpr float kBannerDelay = 2.6f;  // [Units: s] of game time after the start

    void Awake();
    void Start();
    void Update();
    void OnDestroy();

    void InitAllAds();

    // SDK event handlers; they run on the SDK's thread.
    void HandleOnAdOpened(engine::Ad& sender, const engine::AdEventArgs& args);
    void HandleOnAdClosed(engine::Ad& sender, const engine::AdEventArgs& args);
    void HandleRewardedAdOpening(engine::Ad& sender, const engine::AdEventArgs& args);
    void HandleRewardedAdFailedToShow(engine::Ad& sender, const engine::AdEventArgs& args);
    void HandleRewardedAdClosed(engine::Ad& sender, const engine::AdEventArgs& args);
    void HandleUserEarnedReward(engine::Ad& sender, const engine::AdEventArgs& args);

    static void Describe(engine::TypeInfo<AdmobAds>& t);

private:
    // What the SDK's handlers reach the scheduler through: cut when the scheduler goes, so a
    // late event finds nothing instead of a freed component.
    struct HandlerLink {
        std::mutex mutex;
        AdmobAds* scheduler = nullptr;
    };
    using Handler = void (AdmobAds::*)(engine::Ad&, const engine::AdEventArgs&);

    engine::Routine RequestBannerAfterDelay();
    void RequestBanner();
    void RequestInterstitial();
    void RequestRewardBasedVideo();
    void Subscribe(engine::Ad& ad, engine::AdEventKind kind, Handler handler);
    // On the SDK thread: `effect` runs in the frame loop at the start of the next frame,
    // given the scheduler (null once it has gone).
    template <class Effect>
    void PostEffect(Effect effect);

    std::shared_ptr<engine::Ad> bannerView;
    std::shared_ptr<engine::Ad> interstitial;
    std::shared_ptr<engine::Ad> rewardBasedVideo;

    bool removedAsCopy_ = false;
    engine::Runtime* runtime_ = nullptr;  // set in Awake, before any handler can run
    engine::Ref<AdmobAds> self_;
    std::shared_ptr<HandlerLink> link_;
};

}  // namespace game
