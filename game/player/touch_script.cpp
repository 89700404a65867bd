/*
 * Sorts the current touches, with the left mouse button as one more, into two screen halves and
 * keeps the result in class-wide fields that outlive the component. Each frame Update first takes
 * out the fingers owned by an on-screen control, then compares x with the middle of the screen and
 * passes the rest to SortInto, which updates that half by phase. Sorting looks only at where a
 * touch is now, so a finger that crosses the middle can begin in one half and lift in the other.
 */
#include "game/player/touch_script.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/ui/ui.h"

namespace game {

namespace {

engine::Vector3 ScreenPoint(const engine::Touch& touch) {
    return {touch.position.x, touch.position.y, 0.0f};
}

// The phase tests are independent, in this order; a stationary touch only updates the copy.
void SortInto(const engine::LogChannel& log, const engine::Touch& touch, engine::Touch& record,
              engine::Vector3& initial, engine::Vector3& moved, bool& active, const char* side) {
    record = touch;
    if (touch.phase == engine::TouchPhase::Began) {
        log.Infof("{} Active", side);
        initial = ScreenPoint(touch);
        moved = initial;
        active = true;
    }
    if (touch.phase == engine::TouchPhase::Moved) moved = ScreenPoint(touch);
    if (touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled) {
        log.Infof("{} Deactive", side);
        active = false;
    }
}

}  // namespace

// A finger still down during a scene load would otherwise leave its half active in the new scene.
// Positions and touch records are kept.
void TouchScript::Awake() {
    Statics& s = statics<TouchScript>();
    s.leftScreenActive = false;
    s.rightScreenActive = false;
}

void TouchScript::Update() {
    const engine::Input& input = runtime().Get<engine::Input>();
    // The mouse's left button is a finger here too: a drag on the right half looks.
    const std::optional<engine::Touch>& mouse = input.mouseTouch();
    // The mouse takes the index just past the real touches: with two touches it is index 2.
    const size_t count = input.touches().size() + (mouse ? 1 : 0);
    if (count == 0) return;
    Statics& s = statics<TouchScript>();
    const engine::Ui& ui = runtime().Get<engine::Ui>();
    for (size_t i = 0; i < count; ++i) {
        const engine::Touch& touch = i < input.touches().size() ? input.touches()[i] : *mouse;
        const auto control =
            std::find(controlFingers_.begin(), controlFingers_.end(), touch.fingerId);
        const bool lifts =
            touch.phase == engine::TouchPhase::Ended || touch.phase == engine::TouchPhase::Canceled;
        // The lift is skipped too, so no half is deactivated by a finger it never saw go down.
        if (control != controlFingers_.end()) {
            if (lifts) controlFingers_.erase(control);
            continue;
        }
        // Only a press can claim a finger; one that slides onto a control later stays with the
        // zones.
        if (touch.phase == engine::TouchPhase::Began && ui.PointerOnControl(touch.fingerId)) {
            controlFingers_.push_back(touch.fingerId);
            continue;
        }
        // A touch exactly on the split belongs to neither half.
        const auto split = static_cast<float>(input.screenWidth() / 2);
        if (touch.position.x < split) {
            SortInto(log(), touch, s.leftScreenTouch, s.leftTouchInitial, s.leftTouchMove,
                     s.leftScreenActive, "Left");
        }
        if (touch.position.x > split) {
            SortInto(log(), touch, s.rightScreenTouch, s.rightTouchInitial, s.rightTouchMove,
                     s.rightScreenActive, "Right");
        }
    }
}

void TouchScript::Describe(engine::TypeInfo<TouchScript>& t) {
    // The two touch records are not registered here, only the positions and flags.
    t.Name("TouchScript");
    t.Static("leftTouchInitial", &Statics::leftTouchInitial);
    t.Static("rightTouchInitial", &Statics::rightTouchInitial);
    t.Static("leftTouchMove", &Statics::leftTouchMove);
    t.Static("rightTouchMove", &Statics::rightTouchMove);
    t.Static("leftScreenActive", &Statics::leftScreenActive);
    t.Static("rightScreenActive", &Statics::rightScreenActive);
}

}  // namespace game
