#pragma once
// Ads: the advertising SDK, simulated. It serves the operations a mobile advertising SDK
// offers a game (initialise, banner views, interstitials, rewarded ads, requests, load,
// is-loaded, show, events) against a network of its own: nothing leaves the machine.
//
// Threads. Loads and shows are carried out on the SDK's own thread, which also raises every
// event, as a real SDK does. A handler therefore runs on that thread: it must not touch the
// scene, the time or any service directly, and hands its effects to the frame loop with
// Runtime::Post. Handlers of one SDK run one at a time, in the order the events were raised.
//
// Clocks. The SDK's time is not game time: a time scale of 0 does not stop a load.
// - Stepped (the default; tests, scenarios, replays): SDK time advances by each frame's
//   real duration at the end of the frame, and the frame waits while the SDK thread raises
//   every event that fell due, so a run is the same every time. A covering ad closes itself
//   after `autoClose` seconds.
// - RealTime (the window): the wall clock; events come whenever they fall due, and a
//   covering ad stays until CloseCovering (its close button).
//
// Ids follow the network's format: an app id is kAdNetworkPrefix, a 16-digit publisher
// number, '~' and a 10-digit number; an ad-unit id is the prefix, the publisher number, '/'
// and a 10-digit number. An ad made for a malformed unit id never loads (one warning).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/service.h"

namespace engine {

class Runtime;

// The simulated network's settings (content/ads.json, read by engine/assets).
struct AdsConfig {
    float bannerLatency = 0.3f;        // [Units: s] [Limit: >= 0] from LoadAd to loaded
    float interstitialLatency = 1.5f;  // [Units: s] [Limit: >= 0]
    float rewardedLatency = 2.0f;      // [Units: s] [Limit: >= 0]
    float fillRate = 1.0f;     // [Limit: 0..1] share of loads that fill; sample units always fill
    float rewardAfter = 2.0f;  // [Units: s] [Limit: >= 0] on screen this long, a rewarded ad earns
    float autoClose = 3.0f;    // [Units: s] [Limit: > 0] stepped clock: a covering ad closes itself
    uint64_t seed = 1;         // the fill draws
};

inline constexpr std::string_view kAdNetworkPrefix = "sim-app-pub-";
bool IsAppId(std::string_view id);
bool IsAdUnitId(std::string_view id);

// The network's published sample units: they always fill and show as sample adverts.
namespace sample_ad_units {
inline constexpr std::string_view kAndroidBanner = "sim-app-pub-0000000000000000/1000000001";
inline constexpr std::string_view kAndroidInterstitial = "sim-app-pub-0000000000000000/1000000002";
inline constexpr std::string_view kAndroidRewarded = "sim-app-pub-0000000000000000/1000000003";
inline constexpr std::string_view kIosBanner = "sim-app-pub-0000000000000000/2000000001";
inline constexpr std::string_view kIosInterstitial = "sim-app-pub-0000000000000000/2000000002";
inline constexpr std::string_view kIosRewarded = "sim-app-pub-0000000000000000/2000000003";
}  // namespace sample_ad_units
bool IsSampleAdUnit(std::string_view id);

enum class AdFormat { Banner, Interstitial, Rewarded };
enum class AdSize { Banner };  // the standard 320 x 50 banner
enum class AdPosition { Top, Bottom };
enum class AdEventKind { Loaded, FailedToLoad, Opening, FailedToShow, UserEarnedReward, Closed };
inline constexpr int kAdEventKindCount = 6;

struct AdError {
    std::string message;
};
struct AdReward {
    std::string type;
    double amount = 0.0;
};
struct AdEventArgs {
    AdEventKind kind = AdEventKind::Loaded;
    AdError error;    // FailedToLoad, FailedToShow
    AdReward reward;  // UserEarnedReward
};
struct AdRequest {};  // no targeting options
struct InitializationStatus {
    bool ready = true;
};

class Ad;
using AdHandler = std::function<void(Ad& sender, const AdEventArgs& args)>;

namespace ads_detail {
struct Core;
}

// One advert, shared by the game and the SDK thread. A banner view shows itself once it has
// loaded; an interstitial or rewarded ad shows once, on Show, after it has loaded.
class Ad : public std::enable_shared_from_this<Ad> {
public:
    Ad(std::shared_ptr<ads_detail::Core> core, AdFormat format, std::string unitId,
       AdPosition position);

    AdFormat format() const { return format_; }
    const std::string& unitId() const { return unitId_; }
    AdPosition position() const { return position_; }

    // Any thread. The handler runs on the SDK thread.
    void Subscribe(AdEventKind kind, AdHandler handler);
    // Frame loop. Loading goes on in the background; a second load of a loading or loaded
    // ad does nothing.
    void LoadAd(const AdRequest& request);
    // Any thread: true once it can be shown (and until it is).
    bool IsLoaded() const;
    // Frame loop. Interstitial and rewarded: covers the game and raises Opening; one that has
    // not loaded, was shown already, or meets another covering ad raises FailedToShow.
    void Show();
    // Frame loop. A banner leaves the screen; any ad stops loading and showing.
    void Destroy();

private:
    friend struct ads_detail::Core;
    enum class Status { New, Loading, Loaded, Failed, Showing, Shown, Destroyed };

    std::shared_ptr<ads_detail::Core> core_;
    const AdFormat format_;
    const std::string unitId_;
    const AdPosition position_;
    // Guarded by the core's mutex.
    Status status_ = Status::New;
    uint64_t showNumber_ = 0;
    std::vector<AdHandler> handlers_[kAdEventKindCount];
};

// What the screen shows of the adverts now.
struct AdsOnScreen {
    bool banner = false;  // a loaded banner view
    AdPosition bannerPosition = AdPosition::Top;
    bool bannerSample = false;
    std::optional<AdFormat> covering;  // the interstitial or rewarded ad over the game
    bool coveringSample = false;
    double coveringSeconds = 0.0;  // [Units: s] SDK time on screen
    bool rewardEarned = false;
};

class Ads : public Service {
public:
    enum class Clock { Stepped, RealTime };

    explicit Ads(Runtime& runtime);
    ~Ads() override;  // stops the SDK thread; events not yet raised are dropped
    Ads(const Ads&) = delete;
    Ads& operator=(const Ads&) = delete;

    // Before the first SDK call; later calls change settings for later loads and shows.
    void Configure(const AdsConfig& config);
    const AdsConfig& config() const { return config_; }
    void SetClock(Clock clock);
    Clock clock() const;
    // Where the SDK's jobs run: on its own thread (the desktop), or on the frame loop's thread
    // at the end of each frame (the browser build, which has no threads; the same events in
    // the same order on the stepped clock). Before the first SDK call.
    enum class Threading { OwnThread, Frame };
    void SetThreading(Threading threading);
    // Loads fail ("told to fail") / shows fail from now on, until switched back.
    void SetFailLoads(bool fail);
    void SetFailShows(bool fail);

    // SDK operations, from the frame loop. The completion callback runs on the SDK thread.
    void Initialize(std::function<void(const InitializationStatus&)> onComplete);
    void Initialize(std::string_view appId);
    std::shared_ptr<Ad> CreateBannerView(std::string unitId, AdSize size, AdPosition position);
    std::shared_ptr<Ad> CreateInterstitial(std::string unitId);
    std::shared_ptr<Ad> CreateRewardedAd(std::string unitId);
    AdRequest BuildRequest();

    // Any thread.
    AdsOnScreen OnScreen() const;
    // The covering ad's close button: it leaves the screen and raises Closed.
    void CloseCovering();

    // Stepped clock: SDK time moves on by `seconds` and every event due by then is raised
    // before this returns. The runtime calls it at the end of each frame with the frame's
    // real duration. RealTime: nothing on its own thread; run on the frame, the events due by
    // the wall clock.
    void Advance(double seconds);
    void OnEndOfFrame() override;

    // Every SDK operation the game called, for tests ("no SDK call at all").
    int calls() const { return calls_.load(); }
    // The app id of the last Initialize with one; empty before.
    std::string appId() const;

private:
    std::shared_ptr<Ad> Create(AdFormat format, std::string unitId, AdPosition position);

    Runtime& runtime_;
    AdsConfig config_;
    std::shared_ptr<ads_detail::Core> core_;
    std::atomic<int> calls_{0};
};

}  // namespace engine
