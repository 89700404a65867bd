/*
 * Lets a gamepad drive the menu buttons as a finger would: one button has the focus, the D-pad or
 * left stick moves it, and the confirm button presses it through the Ui's PointerDown and
 * PointerUp. Pressable gathers the buttons that a tap could reach, and Update takes such a list
 * once per frame, turning input into Show, Move, Hide and ReleaseHeld. Most paths of Update end in
 * Finish, which hands the highlight to the Ui. Touch or mouse use hides the focus until the pad is
 * used again.
 */
#include "engine/ui/button_focus.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/ui.h"

namespace engine {
namespace {

// Unit vector of a direction, with y pointing up as in the screen rects. Right leaves the switch
// so that every path returns a value.
Vector2 Towards(ButtonFocus::Direction direction) {
    switch (direction) {
        case ButtonFocus::Direction::Up:
            return {0.0f, 1.0f};
        case ButtonFocus::Direction::Down:
            return {0.0f, -1.0f};
        case ButtonFocus::Direction::Left:
            return {-1.0f, 0.0f};
        case ButtonFocus::Direction::Right:
            break;
    }
    return {1.0f, 0.0f};
}

// A button without a RectTransform gets a default Rect instead of a null dereference.
Rect ScreenRect(const Button& button) {
    const auto* rect = button.gameObject().GetComponent<RectTransform>();
    return rect ? rect->screenRect() : Rect{};
}

bool Contains(const std::vector<Button*>& buttons, const Button* button) {
    return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
}

}  // namespace

// An empty takesPart accepts every button; otherwise it can narrow the list, for example to one
// panel.
std::vector<Button*> ButtonFocus::Pressable(Ui& ui, int screenWidth, int screenHeight,
                                            const std::function<bool(const Button&)>& takesPart) {
    const Rect screen{0.0f, 0.0f, static_cast<float>(screenWidth),
                      static_cast<float>(screenHeight)};
    std::vector<Button*> pressable;
    for (Button* button : ui.ShownButtons()) {
        if (!Ui::IsInteractable(*button) || (takesPart && !takesPart(*button))) continue;
        const Vector2 centre = ScreenRect(*button).center();
        // Off the screen (a panel slid away) or under another widget, a tap could not reach it.
        if (!screen.Contains(centre) || ui.ButtonAt(centre) != button) continue;
        pressable.push_back(button);
    }
    return pressable;
}

// Returns null when nothing lies at least one unit ahead, which Move takes as "stay here".
Button* ButtonFocus::Nearest(const Rect& from, Direction direction,
                             const std::vector<Button*>& candidates) {
    const Vector2 towards = Towards(direction);
    const bool vertical = towards.y != 0.0f;
    const Vector2 origin = from.center();
    Button* best = nullptr;
    bool bestInLine = false;
    float bestScore = 0.0f;
    for (Button* candidate : candidates) {
        const Rect rect = ScreenRect(*candidate);
        const Vector2 offset = rect.center() - origin;
        // The dot product gives the distance ahead, and the cross product below gives the distance
        // to the side.
        const float along = offset.x * towards.x + offset.y * towards.y;
        if (along < 1.0f) continue;  // level with it or behind
        // In line: the two overlap across the direction (the row below, the next column).
        const bool inLine = vertical
                                ? rect.x < from.x + from.width && from.x < rect.x + rect.width
                                : rect.y < from.y + from.height && from.y < rect.y + rect.height;
        const float aside = std::abs(offset.x * towards.y - offset.y * towards.x);
        // Sideways distance counts double: 50 ahead and 20 aside scores 90. The score only ranks
        // candidates of the same kind, since one in line beats any that is not: in line at 300
        // still wins over that 90.
        const float score = inLine ? along : along + 2.0f * aside;
        if (!best || (inLine && !bestInLine) || (inLine == bestInLine && score < bestScore)) {
            best = candidate;
            bestInLine = inLine;
            bestScore = score;
        }
    }
    return best;
}

// focused_ may stay set while hidden, so callers must ask here to learn what is visibly focused.
Button* ButtonFocus::focused() const {
    return shown_ ? focused_.get() : nullptr;
}

// Ends a hold at most once: held_ is cleared before the Ui is told, so a nested call finds nothing
// to release. The Ref is tested after PointerUp because a handler may have destroyed or disabled
// the button.
void ButtonFocus::ReleaseHeld(Ui& ui, bool click) {
    Button* button = held_.get();
    held_ = {};
    if (!button) return;
    // As a finger lifting: the hold ends, then the click when it lifts on the same button.
    const Ref<Button> alive(button);
    if (ui.PointerUp(*button) && click && alive && Ui::IsInteractable(*button))
        button->Run(Button::Event::Click);
}

// Clearing padInUse_ makes the next pad input a revealing one again. focused_ is kept, so Show can
// return to the same button.
void ButtonFocus::Hide(Ui& ui) {
    ReleaseHeld(ui, false);
    padInUse_ = false;
    shown_ = false;
    stickDirection_ = -1;
    ui.SetFocusHighlight(nullptr);
}

// Keeps the remembered button while it is still a candidate. An empty list leaves the focus null.
void ButtonFocus::Show(Ui& ui, const std::vector<Button*>& candidates) {
    padInUse_ = true;
    shown_ = true;
    if (Contains(candidates, focused_.get())) return;
    // The top one, the leftmost of a row: where a reader starts.
    Button* first = nullptr;
    for (Button* candidate : candidates) {
        const Vector2 c = ScreenRect(*candidate).center();
        const Vector2 f = first ? ScreenRect(*first).center() : Vector2{};
        // Centres within one unit of height count as one row: with (300, 500.5) first and (100,
        // 500) next, the second wins for being further left.
        if (!first || c.y > f.y + 1.0f || (std::abs(c.y - f.y) <= 1.0f && c.x < f.x))
            first = candidate;
    }
    focused_ = first;
    (void)ui;
}

// Without a visible focus the push only reveals it. With no neighbour that way, focus and any hold
// stay as they are.
void ButtonFocus::Move(Ui& ui, Direction direction, const std::vector<Button*>& candidates) {
    if (!shown_ || !focused_) {
        Show(ui, candidates);
        return;
    }
    Button* next = Nearest(ScreenRect(*focused_), direction, candidates);
    if (!next) return;
    // A finger sliding off a button lets it go without a click.
    ReleaseHeld(ui, false);
    focused_ = next;
}

void ButtonFocus::Update(Ui& ui, const Input& input, const std::vector<Button*>& candidates,
                         float realDelta) {
    const InputFrame& frame = input.frame();
    const bool pointerUsed = !input.touches().empty() || input.mouseTouch().has_value() ||
                             frame.mouseDelta.x != 0.0f || frame.mouseDelta.y != 0.0f;
    if (pointerUsed) Hide(ui);
    bool padActivity = !frame.padDown.empty();
    for (int axis = 0; axis < kPadAxisCount; ++axis)
        padActivity =
            padActivity || std::abs(input.GetPadAxis(static_cast<PadAxis>(axis))) >= kStickPush;
    // The first use of the pad (after a finger or the mouse) only shows the focus.
    const bool revealing = padActivity && !padInUse_;
    // Set only after revealing has been worked out, which needs the old value.
    if (padActivity) padInUse_ = true;
    if (candidates.empty()) {
        // No menu: nothing to show, but a pad in use shows the focus on the next one at once.
        ReleaseHeld(ui, false);
        shown_ = false;
        stickDirection_ = -1;
        ui.SetFocusHighlight(nullptr);
        return;
    }
    // A held button that stopped being pressable is let go without a click, before any new input
    // is handled.
    if (held_ && !Contains(candidates, held_.get())) ReleaseHeld(ui, false);
    if (padInUse_ && !shown_) Show(ui, candidates);
    // The revealing input does nothing else, so a confirm press cannot click a button the player
    // had not seen focused. Storing the stick direction keeps a stick still held next frame from
    // counting as a new push.
    if (revealing) {
        stickDirection_ = StickDirection(input);
        stickRepeat_ = kRepeatDelay;
        Finish(ui);
        return;
    }
    // The focused button went (its panel closed): the focus moves to the nearest one left.
    if (shown_ && !Contains(candidates, focused_.get())) {
        // Measured from the rect saved by the last Finish, as the button itself may no longer
        // exist. Squared distances are enough for comparing.
        const Vector2 from = lastRect_.center();
        Button* nearest = nullptr;
        float nearestDistance = 0.0f;
        for (Button* candidate : candidates) {
            const Vector2 d = ScreenRect(*candidate).center() - from;
            const float distance = d.x * d.x + d.y * d.y;
            if (!nearest || distance < nearestDistance) {
                nearest = candidate;
                nearestDistance = distance;
            }
        }
        focused_ = nearest;
    }

    // The index is cast to Direction, so this order must match the enum's.
    static constexpr PadButton kDpad[] = {PadButton::DpadUp, PadButton::DpadDown,
                                          PadButton::DpadLeft, PadButton::DpadRight};
    for (int i = 0; i < 4; ++i) {
        if (input.GetPadButtonDown(kDpad[i])) Move(ui, static_cast<Direction>(i), candidates);
    }

    // The stick moves once as it is pushed, then again while held, after a delay.
    const int stick = StickDirection(input);
    if (stick != stickDirection_) {
        stickDirection_ = stick;
        stickRepeat_ = kRepeatDelay;
        if (stick >= 0) Move(ui, static_cast<Direction>(stick), candidates);
    } else if (stick >= 0) {
        stickRepeat_ -= realDelta;
        if (stickRepeat_ <= 0.0f) {
            // Adding the interval, rather than assigning it, carries the overshoot into the next
            // repeat; at most one repeat happens per frame.
            stickRepeat_ += kRepeatInterval;
            Move(ui, static_cast<Direction>(stick), candidates);
        }
    }

    if (input.GetPadButtonDown(kConfirm)) {
        if (!shown_ || !focused_) {
            Show(ui, candidates);
        } else if (ui.PointerDown(*focused_)) {
            held_ = focused_;
        }
    }
    // Handled after the press, so a tap that starts and ends in one frame still clicks.
    if (input.GetPadButtonUp(kConfirm) && held_) ReleaseHeld(ui, held_.get() == focused());

    Finish(ui);
}

// Returns a Direction as an int, or -1 while both axes are below kStickPush. The larger axis
// decides, and a tie goes to the vertical one.
int ButtonFocus::StickDirection(const Input& input) {
    const float x = input.GetPadAxis(PadAxis::LeftX);
    const float y = input.GetPadAxis(PadAxis::LeftY);
    if (std::max(std::abs(x), std::abs(y)) < kStickPush) return -1;
    if (std::abs(y) >= std::abs(x))
        return static_cast<int>(y > 0.0f ? Direction::Up : Direction::Down);
    return static_cast<int>(x > 0.0f ? Direction::Right : Direction::Left);
}

// Saves the rect while the button exists, for finding the nearest one after it goes. With no focus
// the old rect stays and the highlight is cleared.
void ButtonFocus::Finish(Ui& ui) {
    if (Button* button = focused()) lastRect_ = ScreenRect(*button);
    ui.SetFocusHighlight(focused());
}

}  // namespace engine
