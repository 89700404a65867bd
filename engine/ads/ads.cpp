/*
 * Simulates an advert SDK: loads, shows, rewards and closes are timed jobs in one queue, and a
 * load's outcome comes from id checks, failure switches and a seeded draw. Ads creates Ad objects
 * that share its Core; their calls change state under the Core's mutex and queue jobs, which later
 * raise events to the subscribed handlers with the mutex released. Jobs run on the SDK's own
 * thread or inside Advance, against a stepped or a real-time clock. SetThreading has effect only
 * before the first job is queued, and the destructor stops the thread and drops what is left.
 */
#include "engine/ads/ads.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "engine/core/runtime.h"
#include "engine/platform/platform.h"

namespace engine {
namespace {

bool IsDigits(std::string_view text, size_t count) {
    if (text.size() != count) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// prefix, 16 digits, `separator`, 10 digits
bool IsNetworkId(std::string_view id, char separator) {
    if (!id.starts_with(kAdNetworkPrefix)) return false;
    id.remove_prefix(kAdNetworkPrefix.size());
    // With the prefix gone the rest must be exactly 27 characters, so index 16 is the separator
    // and 17 starts the last ten digits. The length test comes first because it makes id[16] valid
    // to read.
    if (id.size() != 16 + 1 + 10 || id[16] != separator) return false;
    return IsDigits(id.substr(0, 16), 16) && IsDigits(id.substr(17), 10);
}

}  // namespace

// App ids and ad-unit ids differ only in the separator, so passing one where the other belongs is
// rejected.
bool IsAppId(std::string_view id) {
    return IsNetworkId(id, '~');
}
bool IsAdUnitId(std::string_view id) {
    return IsNetworkId(id, '/');
}

// Exact match against the sample units. FinishLoad exempts these from the fill rate, and OnScreen
// reports them as samples.
bool IsSampleAdUnit(std::string_view id) {
    using namespace sample_ad_units;
    for (std::string_view unit : {kAndroidBanner, kAndroidInterstitial, kAndroidRewarded,
                                  kIosBanner, kIosInterstitial, kIosRewarded}) {
        if (id == unit) return true;
    }
    return false;
}

namespace ads_detail {

AdEventArgs Event(AdEventKind kind, std::string error = {}, AdReward reward = {}) {
    AdEventArgs args;
    args.kind = kind;
    args.error.message = std::move(error);
    args.reward = std::move(reward);
    return args;
}

// The SDK's state and its thread. Every field is guarded by `mutex`; jobs run on the thread
// with the mutex released, and so do the handlers they raise.
struct Core {
    using SteadyClock = std::chrono::steady_clock;

    std::mutex mutex;
    std::condition_variable wake;  // the thread: new work, a step or the end
    std::condition_variable idle;  // the frame loop: a step is done
    std::map<std::pair<double, uint64_t>, std::function<void()>> jobs;  // by due time, then order
    uint64_t nextJob = 0;
    std::thread thread;
    bool started = false;
    bool stopping = false;
    // Fixed once the first job is queued: SetThreading refuses to change it after `started` is
    // set.
    bool ownThread = platform::kThreads;  // false: jobs run from the frame (RunDueOnFrame)

    bool realTime = false;
    SteadyClock::time_point wallStart = SteadyClock::now();
    double now = 0.0;  // stepped: SDK time (of the job running, else of the last step)
    // The time the stepped clock is heading for. Advance raises it, and jobs due at or before it
    // run while `now` catches up.
    double target = 0.0;
    // Advance raises stepsAsked and waits; the thread copies it to stepsDone when no due job
    // remains. The two being equal means the stepped clock is at rest.
    uint64_t stepsAsked = 0;
    uint64_t stepsDone = 0;

    AdsConfig config;
    bool failLoads = false;
    bool failShows = false;
    std::mt19937_64 fillDraws{1};
    std::string appId;
    std::atomic<int>* calls = nullptr;

    std::shared_ptr<Ad> banner;    // the newest loaded banner view
    std::shared_ptr<Ad> covering;  // the ad over the game
    double coveringSince = 0.0;
    // Cleared by Show and set by the reward job, so one showing earns at most one reward.
    bool rewardEarned = false;

    double WallSeconds() const {
        return std::chrono::duration<double>(SteadyClock::now() - wallStart).count();
    }
    double NowLocked() const { return realTime ? WallSeconds() : now; }

    // Queues work `delay` seconds of SDK time from now. The caller must hold the mutex, which is
    // not recursive, so this must not lock it again. The first call starts the thread when the SDK
    // owns one; after Stop the work is dropped.
    void ScheduleLocked(double delay, std::function<void()> work) {
        if (stopping) return;
        if (!started) {
            started = true;
            if (ownThread) thread = std::thread([this] { Run(); });
        }
        // The counter makes keys unique and breaks ties: two jobs due at 2.0 run in the order they
        // were queued. Negative delays count as zero, so a job is never due before the present.
        jobs.emplace(std::make_pair(NowLocked() + std::max(0.0, delay), nextJob++),
                     std::move(work));
        wake.notify_all();
    }

    // Thread loop. For a stepped example, with now at 1.0 and Advance(0.5), target is 1.5. A job
    // due at 1.2 runs with now at 1.2; if it queues another with delay 0.1, that one is due at 1.3
    // and runs in the same step. Then now becomes 1.5 and the frame loop is released.
    void Run() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            // A stepped clock moves only while the frame loop waits for a step.
            if (!realTime && stepsDone == stepsAsked) {
                wake.wait(lock);
                continue;
            }
            const double limit = realTime ? WallSeconds() : target;
            if (!jobs.empty() && jobs.begin()->first.first <= limit) {
                // The job leaves the queue before the mutex is released, so it can queue more
                // work, or the queue can change, without touching the entry being run.
                auto job = jobs.extract(jobs.begin());
                // The clock shows the job's own due time while it runs, so delays it asks for
                // count from there and not from the end of the step.
                if (!realTime) now = job.key().first;
                lock.unlock();
                job.mapped()();
                lock.lock();
                continue;
            }
            if (!realTime) {
                now = target;
                stepsDone = stepsAsked;
                idle.notify_all();
            } else if (jobs.empty()) {
                wake.wait(lock);
            } else {
                const auto due =
                    wallStart + std::chrono::duration_cast<SteadyClock::duration>(
                                    std::chrono::duration<double>(jobs.begin()->first.first));
                // A newly queued job or a clock change notifies `wake`, and the loop then works
                // out the earliest due time afresh.
                wake.wait_until(lock, due);
            }
        }
        // Releases a frame loop still waiting in Advance, whose step will not otherwise be
        // finished.
        stepsDone = stepsAsked;
        idle.notify_all();
    }

    // The frame loop's share of the SDK thread's work, where there is no thread: every job due
    // by `limit` (SDK time), in order, with the mutex released while each runs.
    void RunDueOnFrame(std::unique_lock<std::mutex>& lock, double limit) {
        while (!stopping && !jobs.empty() && jobs.begin()->first.first <= limit) {
            auto job = jobs.extract(jobs.begin());
            if (!realTime) now = job.key().first;
            lock.unlock();
            job.mapped()();
            lock.lock();
        }
        // Finishes the step at its limit even when the last job was due earlier, or none was. The
        // max keeps the clock from running backwards.
        if (!realTime) now = std::max(now, limit);
    }

    void Stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            wake.notify_all();
        }
        // Joined with the mutex released, since the thread must take it again to see `stopping`.
        // Clearing comes after the join, when the thread can no longer be running a job.
        if (thread.joinable()) thread.join();
        // Jobs and the screen hold ads, which hold this core.
        std::lock_guard lock(mutex);
        jobs.clear();
        banner.reset();
        covering.reset();
    }

    // On the SDK thread, with the mutex released.
    void Raise(const std::shared_ptr<Ad>& ad, AdEventArgs args) {
        std::vector<AdHandler> handlers;
        {
            std::lock_guard lock(mutex);
            // Copied so that handlers run without the mutex and may call back into the ad. One
            // subscribed during this event is not in the copy and hears only later events.
            handlers = ad->handlers_[static_cast<int>(args.kind)];
        }
        for (const AdHandler& handler : handlers) handler(*ad, args);
    }

    void RaiseLater(const std::shared_ptr<Ad>& ad, AdEventArgs args, double delay = 0.0) {
        // The job holds the ad by shared pointer, so it stays alive until its event has been
        // raised.
        ScheduleLocked(delay, [this, ad, args = std::move(args)] { Raise(ad, args); });
    }

    // Ends a load, as a job queued by LoadAd. The outcome is settled under the mutex before the
    // event is raised, so a Loaded handler can call Show at once and a FailedToLoad handler can
    // call LoadAd again.
    void FinishLoad(const std::shared_ptr<Ad>& ad) {
        AdEventArgs args;
        {
            std::lock_guard lock(mutex);
            // An ad destroyed while loading is no longer in the Loading state; its load ends here
            // without an event.
            if (ad->status_ != Ad::Status::Loading) return;
            const bool sample = IsSampleAdUnit(ad->unitId());
            // Keeps 53 random bits and scales them into [0, 1), so a fill rate of 1 always passes
            // this test and 0 never does. The draw is made even when the outcome does not need it,
            // so sample units and forced failures use up one number like any other load.
            const double draw = static_cast<double>(fillDraws() >> 11) * 0x1.0p-53;
            if (!IsAdUnitId(ad->unitId())) {
                args.error.message = fmt::format("'{}' is not an ad-unit id", ad->unitId());
            } else if (failLoads) {
                args.error.message = "The load failed (the SDK was told to fail loads).";
            } else if (!sample && draw >= config.fillRate) {
                args.error.message = "No fill.";
            }
            const bool filled = args.error.message.empty();
            args.kind = filled ? AdEventKind::Loaded : AdEventKind::FailedToLoad;
            ad->status_ = filled ? Ad::Status::Loaded : Ad::Status::Failed;
            // A newly loaded banner replaces the one on screen; covering formats wait for Show.
            if (filled && ad->format() == AdFormat::Banner) banner = ad;
        }
        Raise(ad, std::move(args));
    }

    // Takes the covering ad off the screen, if it is still showing the same time.
    void CloseLocked(std::shared_ptr<Ad> ad, uint64_t showNumber) {
        // A close that comes too late, after the ad was closed or destroyed, does nothing, so
        // Closed is not raised twice for one showing.
        if (covering != ad || ad->showNumber_ != showNumber) return;
        // `ad` is a copy because CloseCoveringLocked passes `covering` itself; a reference would
        // become null here.
        covering.reset();
        ad->status_ = Ad::Status::Shown;
        RaiseLater(ad, Event(AdEventKind::Closed));
    }

    void CloseCoveringLocked() {
        if (covering) CloseLocked(covering, covering->showNumber_);
    }
};

}  // namespace ads_detail

// ---------------------------------------------------------------------------------------------
// Ad

Ad::Ad(std::shared_ptr<ads_detail::Core> core, AdFormat format, std::string unitId,
       AdPosition position)
    : core_(std::move(core)), format_(format), unitId_(std::move(unitId)), position_(position) {}

// Handlers add up per event kind and run in the order they were subscribed.
void Ad::Subscribe(AdEventKind kind, AdHandler handler) {
    std::lock_guard lock(core_->mutex);
    ++*core_->calls;
    handlers_[static_cast<int>(kind)].push_back(std::move(handler));
}

void Ad::LoadAd(const AdRequest&) {
    std::lock_guard lock(core_->mutex);
    ++*core_->calls;
    // Only a new or failed ad starts loading. Repeated calls while loading or loaded are ignored,
    // and an ad that was shown or destroyed cannot be loaded again.
    if (status_ != Status::New && status_ != Status::Failed) return;
    status_ = Status::Loading;
    const AdsConfig& config = core_->config;
    const float latency = format_ == AdFormat::Banner         ? config.bannerLatency
                          : format_ == AdFormat::Interstitial ? config.interstitialLatency
                                                              : config.rewardedLatency;
    // The captured shared pointer keeps the ad alive until the load ends. shared_from_this needs
    // the ad to be owned by a shared pointer, as Ads::Create arranges.
    core_->ScheduleLocked(latency, [self = shared_from_this()] { self->core_->FinishLoad(self); });
}

bool Ad::IsLoaded() const {
    std::lock_guard lock(core_->mutex);
    ++*core_->calls;
    return status_ == Status::Loaded;
}

// Puts a loaded interstitial or rewarded ad over the game, one at a time. Refusals are not
// returned: they arrive later as FailedToShow, because handlers must run with the mutex released.
void Ad::Show() {
    std::lock_guard lock(core_->mutex);
    ++*core_->calls;
    ads_detail::Core& core = *core_;
    if (format_ == AdFormat::Banner) return;  // a banner shows itself once loaded
    std::string error;
    if (status_ == Status::Showing || status_ == Status::Shown) {
        error = "The ad has already been shown.";
    } else if (status_ == Status::Destroyed) {
        error = "The ad was destroyed.";
    } else if (status_ != Status::Loaded) {
        error = "The ad is not ready to be shown.";
    } else if (core.covering) {
        error = "Another ad is showing.";
    } else if (core.failShows) {
        error = "The show failed (the SDK was told to fail shows).";
    }
    auto self = shared_from_this();
    if (!error.empty()) {
        core.RaiseLater(self, ads_detail::Event(AdEventKind::FailedToShow, error));
        return;
    }
    status_ = Status::Showing;
    const uint64_t number = ++showNumber_;
    core.covering = self;
    core.coveringSince = core.NowLocked();
    core.rewardEarned = false;
    core.RaiseLater(self, ads_detail::Event(AdEventKind::Opening));
    if (format_ == AdFormat::Rewarded) {
        // Queued after Opening and before the automatic close, so at equal due times on the
        // stepped clock the order is opening, reward, close. An ad closed or destroyed earlier
        // than rewardAfter gives no reward.
        core.ScheduleLocked(core.config.rewardAfter, [self, number] {
            ads_detail::Core& c = *self->core_;
            {
                std::lock_guard inner(c.mutex);
                if (c.covering != self || self->showNumber_ != number || c.rewardEarned) return;
                c.rewardEarned = true;
            }
            c.Raise(self,
                    ads_detail::Event(AdEventKind::UserEarnedReward, {}, AdReward{"reward", 1.0}));
        });
    }
    // Only a showing begun on the stepped clock closes by itself; in real time the ad stays until
    // CloseCovering or Destroy.
    if (!core.realTime) {
        core.ScheduleLocked(core.config.autoClose, [self, number] {
            std::lock_guard inner(self->core_->mutex);
            self->core_->CloseLocked(self, number);
        });
    }
}

// Takes the ad off the screen without raising Closed. Pending load, reward and close jobs find the
// changed state and do nothing, but events already queued are still raised.
void Ad::Destroy() {
    std::lock_guard lock(core_->mutex);
    status_ = Status::Destroyed;
    if (core_->banner.get() == this) core_->banner.reset();
    if (core_->covering.get() == this) core_->covering.reset();
}

// ---------------------------------------------------------------------------------------------
// Ads

Ads::Ads(Runtime& runtime) : runtime_(runtime), core_(std::make_shared<ads_detail::Core>()) {
    // Calls made on an Ad are counted in the same counter as calls made on Ads.
    core_->calls = &calls_;
}

Ads::~Ads() {
    core_->Stop();
}

void Ads::Configure(const AdsConfig& config) {
    config_ = config;
    std::lock_guard lock(core_->mutex);
    core_->config = config;
    // Reseeding restarts the draws, so the same seed and the same order of finished loads give the
    // same fills. Jobs already queued keep their due times.
    core_->fillDraws.seed(config.seed);
}

void Ads::SetClock(Clock clock) {
    std::lock_guard lock(core_->mutex);
    const bool realTime = clock == Clock::RealTime;
    if (realTime == core_->realTime) return;
    // SDK time carries on from where it is, so due events keep their distance.
    if (realTime) {
        // Backdates the start of the wall clock. With now at 12, WallSeconds begins at 12, and a
        // job due at 15 is still three seconds away.
        core_->wallStart = ads_detail::Core::SteadyClock::now() -
                           std::chrono::duration_cast<ads_detail::Core::SteadyClock::duration>(
                               std::chrono::duration<double>(core_->now));
    } else {
        // Both are set to the same time so that the stepped clock starts at rest with no step
        // owed.
        core_->now = core_->target = core_->WallSeconds();
    }
    core_->realTime = realTime;
    // The thread may be asleep under the old clock's rule and must choose its wait again.
    core_->wake.notify_all();
}

Ads::Clock Ads::clock() const {
    std::lock_guard lock(core_->mutex);
    return core_->realTime ? Clock::RealTime : Clock::Stepped;
}

void Ads::SetThreading(Threading threading) {
    std::lock_guard lock(core_->mutex);
    if (core_->started) return;  // the SDK is running: too late to move it
    core_->ownThread = threading == Threading::OwnThread;
}

void Ads::SetFailLoads(bool fail) {
    std::lock_guard lock(core_->mutex);
    core_->failLoads = fail;
}

void Ads::SetFailShows(bool fail) {
    std::lock_guard lock(core_->mutex);
    core_->failShows = fail;
}

// The callback is queued, not called here, so it runs as a job like the ad events. A null callback
// queues nothing.
void Ads::Initialize(std::function<void(const InitializationStatus&)> onComplete) {
    ++calls_;
    std::lock_guard lock(core_->mutex);
    if (onComplete)
        core_->ScheduleLocked(0.0,
                              [done = std::move(onComplete)] { done(InitializationStatus{}); });
}

void Ads::Initialize(std::string_view appId) {
    ++calls_;
    if (!IsAppId(appId)) {
        runtime_.log.Warning(fmt::format("Ads: '{}' is not an app id ({}<16 digits>~<10 digits>)",
                                         appId, kAdNetworkPrefix));
    }
    std::lock_guard lock(core_->mutex);
    // A malformed id is stored all the same; the check above only logs.
    core_->appId = std::string(appId);
}

std::string Ads::appId() const {
    std::lock_guard lock(core_->mutex);
    return core_->appId;
}

namespace {

const char* AdFormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner:
            return "banner";
        case AdFormat::Interstitial:
            return "interstitial";
        case AdFormat::Rewarded:
            return "rewarded";
    }
    return "ad";
}

}  // namespace

// Returns an ad even for an empty or malformed unit id. The game can use it as usual, and its load
// ends in FailedToLoad.
std::shared_ptr<Ad> Ads::Create(AdFormat format, std::string unitId, AdPosition position) {
    ++calls_;
    if (unitId.empty()) {
        // A format the game has no unit for on this platform: nothing is wrong, the ad simply
        // never loads (a developer's note, not the player's).
        runtime_.log.Debugf("Ads: no {} unit on this platform: that ad will not load",
                            AdFormatName(format));
    } else if (!IsAdUnitId(unitId)) {
        runtime_.log.WarningOnce(
            "Ads.unit." + unitId,
            fmt::format(
                "Ads: '{}' is not an ad-unit id ({}<16 digits>/<10 digits>): the ad will not load",
                unitId, kAdNetworkPrefix));
    }
    return std::make_shared<Ad>(core_, format, std::move(unitId), position);
}

std::shared_ptr<Ad> Ads::CreateBannerView(std::string unitId, AdSize, AdPosition position) {
    return Create(AdFormat::Banner, std::move(unitId), position);
}

std::shared_ptr<Ad> Ads::CreateInterstitial(std::string unitId) {
    return Create(AdFormat::Interstitial, std::move(unitId), AdPosition::Top);
}

std::shared_ptr<Ad> Ads::CreateRewardedAd(std::string unitId) {
    return Create(AdFormat::Rewarded, std::move(unitId), AdPosition::Top);
}

AdRequest Ads::BuildRequest() {
    ++calls_;
    return AdRequest{};
}

// A snapshot for drawing, taken under the mutex. Fields for an absent ad keep their defaults, and
// coveringSeconds is in SDK time.
AdsOnScreen Ads::OnScreen() const {
    std::lock_guard lock(core_->mutex);
    AdsOnScreen screen;
    if (core_->banner) {
        screen.banner = true;
        screen.bannerPosition = core_->banner->position();
        screen.bannerSample = IsSampleAdUnit(core_->banner->unitId());
    }
    if (core_->covering) {
        screen.covering = core_->covering->format();
        screen.coveringSample = IsSampleAdUnit(core_->covering->unitId());
        screen.coveringSeconds = core_->NowLocked() - core_->coveringSince;
        screen.rewardEarned = core_->rewardEarned;
    }
    return screen;
}

void Ads::CloseCovering() {
    std::lock_guard lock(core_->mutex);
    core_->CloseCoveringLocked();
}

// Moves the SDK on by one frame. In real time `seconds` is unused: the thread keeps its own time,
// or due jobs are run here. On the stepped clock every job due in the step has finished on return.
// Call it from the frame loop, not from a handler: on the SDK thread it would wait for a step that
// only that thread can finish.
void Ads::Advance(double seconds) {
    std::unique_lock lock(core_->mutex);
    if (!core_->ownThread) {
        if (core_->realTime) {
            core_->RunDueOnFrame(lock, core_->WallSeconds());
        } else {
            core_->target += seconds;
            core_->RunDueOnFrame(lock, core_->target);
        }
        return;
    }
    if (core_->realTime) return;
    if (!core_->started) {
        // Nothing has ever been queued, so the clock can move without a thread to wait for.
        core_->now = core_->target = core_->now + seconds;
        return;
    }
    core_->target += seconds;
    const uint64_t step = ++core_->stepsAsked;
    core_->wake.notify_all();
    // The mutex is released during the wait, which lets the thread run the jobs. Comparing step
    // numbers makes stray wake-ups harmless.
    core_->idle.wait(lock, [&] { return core_->stepsDone >= step; });
}

void Ads::OnEndOfFrame() {
    Advance(runtime_.time.unscaledDeltaTime);
}

}  // namespace engine
