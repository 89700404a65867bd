#pragma once
// The advert request flags: any part of the game raises one, the advert scheduler (AdmobAds,
// in the front end above this layer) polls them every frame and keeps its class-wide fields
// under this key (engine::Runtime::statics). The game manager asks for an interstitial after a
// retry without knowing the scheduler; the fields keep their owner's name, "AdmobAds.ShowFSAd".

namespace game {

struct AdvertRequests {
    struct Statics {
        bool ShowFSAd = false;
        bool ShowRewardedVideo = false;
        bool VideoRewardEarned = false;
        bool RewardVideoIsLoaded = false;
    };
};

}  // namespace game
