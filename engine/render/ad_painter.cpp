/*
 * Draws adverts as plain shapes and text on the UI canvas. Each factory returns a closure that
 * looks up Ads when it runs, takes one OnScreen snapshot and passes it to the matching paint
 * function if there is something to show. Rectangles come from the ad layout helpers, and stroke
 * widths and text sizes are multiplied by AdUnitScale of the screen height. The closures hold the
 * Runtime by reference, so it must outlive them.
 */
#include "engine/render/ad_painter.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/ads/ad_layout.h"
#include "engine/ads/ads.h"
#include "engine/core/runtime.h"

namespace engine {
namespace {

ScreenRect ToScreen(const AdRect& r) {
    return {r.x, r.y, r.width, r.height};
}

void PaintBanner(UiCanvas& canvas, const AdsOnScreen& screen) {
    const AdRect banner =
        BannerRect(screen.bannerPosition, canvas.screenWidth(), canvas.screenHeight());
    const float scale = AdUnitScale(canvas.screenHeight());
    canvas.FillRect(ToScreen(banner), Color{0.96f, 0.93f, 0.80f, 1.0f}, 3.0f * scale);
    canvas.StrokeRect(ToScreen(banner), Color{0.55f, 0.45f, 0.20f, 1.0f}, 1.5f * scale);
    canvas.Text(ToScreen(banner),
                screen.bannerSample ? "Sample banner advert" : "Advert: Corner Garage, open late",
                Color{0.20f, 0.16f, 0.08f, 1.0f}, 16.0f * scale, TextAnchor::MiddleCenter);
}

void PaintCovering(UiCanvas& canvas, const AdsOnScreen& screen) {
    const float w = canvas.screenWidth();
    const float h = canvas.screenHeight();
    const float scale = AdUnitScale(h);
    // Opaque and drawn first: later calls paint over it, so moving it down would hide the text and
    // the button.
    canvas.FillRect({0.0f, 0.0f, w, h}, Color{0.06f, 0.08f, 0.14f, 1.0f});
    // Dereferenced without a test, so `screen.covering` must be set, as CoveringAdPainter checks
    // before calling.
    const bool rewarded = *screen.covering == AdFormat::Rewarded;
    const char* title = screen.coveringSample
                            ? (rewarded ? "Sample rewarded advert" : "Sample advert")
                            : (rewarded ? "Watch to earn a reward" : "Advert");
    canvas.Text({0.0f, h * 0.55f, w, h * 0.2f}, title, Color{0.96f, 0.88f, 0.37f, 1.0f},
                40.0f * scale, TextAnchor::MiddleCenter);
    std::string line = "Corner Garage: tyres, tuning, no questions asked.";
    // A rewarded advert replaces the slogan with the state of its reward.
    if (rewarded) line = screen.rewardEarned ? "Reward earned" : "The reward comes at the end";
    canvas.Text({0.0f, h * 0.38f, w, h * 0.15f}, line, Color{0.9f, 0.9f, 0.9f, 1.0f}, 20.0f * scale,
                TextAnchor::MiddleCenter);
    // The floor shows only whole seconds completed. The format alone would round, turning 4.7 into
    // "5" instead of "4".
    canvas.Text({0.0f, h * 0.05f, w, h * 0.1f},
                fmt::format("{:.0f} s", std::floor(screen.coveringSeconds)),
                Color{0.6f, 0.6f, 0.6f, 1.0f}, 14.0f * scale, TextAnchor::MiddleCenter);
    const AdRect close = CloseButtonRect(w, h);
    // A corner radius of half the width makes a square button a circle.
    canvas.FillRect(ToScreen(close), Color{0.85f, 0.85f, 0.85f, 1.0f}, close.width * 0.5f);
    canvas.Text(ToScreen(close), "X", Color{0.1f, 0.1f, 0.1f, 1.0f}, 22.0f * scale,
                TextAnchor::MiddleCenter);
}

}  // namespace

std::function<void(UiCanvas&)> BannerPainter(Runtime& runtime) {
    return [&runtime](UiCanvas& canvas) {
        // Looked up on each paint, so the painter may be created before the run has Ads.
        const Ads* ads = runtime.TryGet<Ads>();
        if (!ads) return;
        const AdsOnScreen screen = ads->OnScreen();
        if (screen.banner) PaintBanner(canvas, screen);
    };
}

std::function<void(UiCanvas&)> CoveringAdPainter(Runtime& runtime) {
    return [&runtime](UiCanvas& canvas) {
        const Ads* ads = runtime.TryGet<Ads>();
        if (!ads) return;
        const AdsOnScreen screen = ads->OnScreen();
        if (screen.covering) PaintCovering(canvas, screen);
    };
}

}  // namespace engine
