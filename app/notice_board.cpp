/*
 * Notices wait in a queue whose front is the one on screen. Update appends what the settings store
 * hands over and retires the front by wall time, while current and Paint read only the front.
 */
#include "app/notice_board.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/storage/settings.h"

namespace app {

void NoticeBoard::Update(engine::Runtime& runtime, double wallSeconds) {
    if (auto* settings = runtime.TryGet<engine::Settings>()) {
        for (std::string& notice : settings->TakeNotices()) waiting_.push_back(std::move(notice));
    }
    // An empty queue leaves the clock at zero, so idle time is not charged to the next notice.
    if (waiting_.empty()) return;
    shownFor_ += wallSeconds;
    if (shownFor_ >= kShownSeconds) {
        // One notice leaves per call and the excess time is dropped: a 20 s frame still retires
        // just one.
        waiting_.pop_front();
        shownFor_ = 0.0;
    }
}

const std::string& NoticeBoard::current() const {
    static const std::string kNone;
    return waiting_.empty() ? kNone : waiting_.front();
}

void NoticeBoard::Paint(engine::UiCanvas& canvas) const {
    if (waiting_.empty()) return;
    // At a screen height of 1440 the scale is 2 and the box is 172 high.
    const float scale = canvas.screenHeight() / 720.0f;
    const float width = std::min(canvas.screenWidth() - 40.0f * scale, 860.0f * scale);
    const engine::ScreenRect box{(canvas.screenWidth() - width) * 0.5f,
                                 canvas.screenHeight() - 250.0f * scale, width, 86.0f * scale};
    canvas.FillRect(box, engine::Color{0.10f, 0.08f, 0.04f, 0.94f}, 8.0f * scale);
    canvas.StrokeRect(box, engine::Color{0.96f, 0.78f, 0.25f, 1.0f}, 2.0f * scale);
    const engine::ScreenRect inner{box.x + 16.0f * scale, box.y + 8.0f * scale,
                                   box.width - 32.0f * scale, box.height - 16.0f * scale};
    canvas.Text(inner, waiting_.front(), engine::Color{1.0f, 0.95f, 0.85f, 1.0f}, 20.0f * scale,
                engine::TextAnchor::MiddleCenter);
}

}  // namespace app
