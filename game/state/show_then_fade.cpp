/*
 * Drives a canvas group's alpha from the time since the watched text last changed. Enabling
 * restarts that clock and records the current text; each late update then compares, restarts or
 * advances the clock, and sets the alpha.
 */
#include "game/state/show_then_fade.h"

#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"

namespace game {

void ShowThenFade::Describe(engine::TypeInfo<ShowThenFade>& t) {
    t.Name("ShowThenFade");
    t.Field("watched", &ShowThenFade::watched);
    t.Field("holdSeconds", &ShowThenFade::holdSeconds, {0, 3600});
    t.Field("fadeSeconds", &ShowThenFade::fadeSeconds, {0, 3600});
    t.Field("fadedAlpha", &ShowThenFade::fadedAlpha, {0, 1});
    t.Check([](const ShowThenFade& f) -> std::string {
        // The negated form also rejects NaN, which fails every ordered comparison.
        if (!(f.holdSeconds >= 0.0f && f.fadeSeconds >= 0.0f))
            return "holdSeconds and fadeSeconds must be 0 or more";
        if (!(f.fadedAlpha >= 0.0f && f.fadedAlpha <= 1.0f)) return "fadedAlpha is within 0..1";
        return {};
    });
}

void ShowThenFade::OnEnable() {
    shownFor_ = 0.0f;
    lastText_ = watched ? watched->text : std::string();
}

void ShowThenFade::LateUpdate() {
    auto* group = GetComponent<engine::CanvasGroup>();
    if (!group) {
        log().WarningOnce("ShowThenFade.group." + gameObject().name,
                          "ShowThenFade on '" + gameObject().name +
                              "': no CanvasGroup on the object; nothing fades");
        return;
    }
    if (watched && watched->text != lastText_) {
        lastText_ = watched->text;
        shownFor_ = 0.0f;
    } else {
        shownFor_ += time().unscaledDeltaTime;
    }
    // An empty objective shows nothing to read.
    if (watched && lastText_.empty()) return group->SetAlpha(fadedAlpha);
    const float past = shownFor_ - holdSeconds;
    // With a 6 s hold and a 1.5 s fade, 6.75 s on the clock gives past 0.75 and t 0.5. A fade of 0
    // jumps to 1 instead of dividing by zero.
    const float t = past <= 0.0f ? 0.0f : fadeSeconds > 0.0f ? past / fadeSeconds : 1.0f;
    group->SetAlpha(engine::Lerp(1.0f, fadedAlpha, t));
}

}  // namespace game
