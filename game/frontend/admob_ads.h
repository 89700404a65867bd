#pragma once
// The advert scheduler's class-wide request flags. Other parts of the game talk to the
// scheduler only through these; the scheduler itself arrives with the adverts.

#include "engine/core/engine.h"

namespace game {

class AdmobAds : public engine::Behaviour {
public:
    struct Statics {
        bool ShowFSAd = false;
        bool ShowRewardedVideo = false;
        bool VideoRewardEarned = false;
        bool RewardVideoIsLoaded = false;
    };

    static void Describe(engine::TypeInfo<AdmobAds>& t) {
        t.Name("AdmobAds");
        t.Static("ShowFSAd", &Statics::ShowFSAd);
        t.Static("ShowRewardedVideo", &Statics::ShowRewardedVideo);
        t.Static("VideoRewardEarned", &Statics::VideoRewardEarned);
        t.Static("RewardVideoIsLoaded", &Statics::RewardVideoIsLoaded);
    }
};

}  // namespace game
