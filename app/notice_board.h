#pragma once
// NoticeBoard: what the player must know about the run that the game itself does not show,
// such as progress that cannot be saved, put on screen in the window for a few seconds each,
// one after another, over the game and its UI. The terminal log keeps the details.

#include <deque>
#include <string>

#include "engine/render/ui_canvas.h"

namespace engine {
class Runtime;
}

namespace app {

class NoticeBoard {
public:
    static constexpr double kShownSeconds = 8.0;  // [Units: s] of wall time per notice

    // Collects new notices from the run and counts down the one shown.
    void Update(engine::Runtime& runtime, double wallSeconds);
    // A notice of the window's own (where a screenshot went).
    void Post(std::string notice) { waiting_.push_back(std::move(notice)); }
    // The notice on screen now; empty when none.
    const std::string& current() const;
    void Paint(engine::UiCanvas& canvas) const;

private:
    std::deque<std::string> waiting_;
    double shownFor_ = 0.0;
};

}  // namespace app
