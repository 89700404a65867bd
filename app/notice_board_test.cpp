/*
 * Drives a NoticeBoard from a real settings store that fails to open, and reads the result both
 * through current and through a canvas that records text. Update is called with chosen wall times,
 * so the test needs no waiting. Its point is that later failing writes add no second notice.
 */
#include "app/notice_board.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/runtime.h"
#include "engine/services/frame_services.h"
#include "engine/storage/settings.h"

namespace app {
namespace {

// Keeps the texts painted, as the window's canvas would draw them.
class TextCanvas : public engine::UiCanvas {
public:
    std::vector<std::string> texts;
    // At 1280 by 720 Paint's scale is exactly 1.
    float screenWidth() const override { return 1280.0f; }
    float screenHeight() const override { return 720.0f; }
    void FillRect(const engine::ScreenRect&, const engine::Color&, float) override {}
    void StrokeRect(const engine::ScreenRect&, const engine::Color&, float) override {}
    void FillCircle(const engine::Vector2&, float, const engine::Color&) override {}
    void Text(const engine::ScreenRect&, std::string_view text, const engine::Color&, float,
              engine::TextAnchor) override {
        texts.emplace_back(text);
    }
};

TEST(NoticeBoard, AStoreThatCannotBeWrittenIsShownOnScreenOnceForAFewSeconds) {
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    engine::Settings& settings = runtime.Get<engine::Settings>();
    ASSERT_FALSE(settings.Open("/proc/self/backstreets"));  // not writable, not even by root
    NoticeBoard board;
    board.Update(runtime, 1.0 / 60.0);
    EXPECT_TRUE(board.current().starts_with("Progress cannot be saved")) << board.current();
    TextCanvas canvas;
    board.Paint(canvas);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0], board.current());

    settings.SetInt("Money", 200);  // every failing write after it: still the one notice
    // The clock reaches 1/60 + 7 s, just short of the 8 s limit; the next call adds 1 s, passes it
    // and removes the notice.
    board.Update(runtime, NoticeBoard::kShownSeconds - 1.0);
    EXPECT_FALSE(board.current().empty());
    board.Update(runtime, 1.0);
    EXPECT_TRUE(board.current().empty());
    // With the queue now empty, a repeated notice would show up at once in current.
    settings.SetInt("Money", 300);
    board.Update(runtime, 1.0 / 60.0);
    EXPECT_TRUE(board.current().empty());
    TextCanvas after;
    board.Paint(after);
    EXPECT_TRUE(after.texts.empty());
}

}  // namespace
}  // namespace app
