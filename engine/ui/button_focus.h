#pragma once
// ButtonFocus: working the on-screen buttons with a gamepad instead of a finger. A focus sits
// on one of the buttons that can be pressed now; the d-pad (or the left stick, repeating while
// held) moves it to the nearest such button in the pushed direction, and the confirm button
// presses it through the Ui as a finger would (down while held, up and a click on release, on
// the same button). The focus shows once the pad is used and goes as soon as a finger or the
// mouse is, so touch play never sees it. Which buttons take part is the caller's choice.

#include <functional>
#include <vector>

#include "engine/core/ref.h"
#include "engine/input/keys.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Button;
class Input;
class Ui;

class ButtonFocus {
public:
    enum class Direction { Up, Down, Left, Right };

    // [Units: s] the stick's first repeat waits longer than the next ones.
    static constexpr float kRepeatDelay = 0.4f;
    static constexpr float kRepeatInterval = 0.15f;
    static constexpr float kStickPush = 0.5f;  // of full travel, to count as a push
    static constexpr PadButton kConfirm = PadButton::South;

    // The buttons that may be focused now, in hierarchy order: shown, pressable, and a tap on
    // their centre (on the screen) would reach them, so a panel over a button hides it.
    static std::vector<Button*> Pressable(Ui& ui, int screenWidth, int screenHeight,
                                          const std::function<bool(const Button&)>& takesPart);

    // The nearest of `candidates` from `from` in `direction` (by its centre), or null when
    // none lies that way. One in line (overlapping it across the direction: the row below)
    // beats any off to the side; the nearest in line wins, and off the line sideways distance
    // counts double. Ties go to the first in hierarchy order.
    static Button* Nearest(const Rect& from, Direction direction,
                           const std::vector<Button*>& candidates);

    // Once a frame, with the buttons that may be focused (empty: no menu is up, and the focus
    // lets go of any press and hides). `realDelta` is the frame's unscaled time, as a paused
    // game still moves its focus.
    void Update(Ui& ui, const Input& input, const std::vector<Button*>& candidates,
                float realDelta);
    // Hides the focus and lets go of a press in progress.
    void Hide(Ui& ui);

    // The focused button while the focus shows, else null.
    Button* focused() const;
    // Whether the pad is the device in use (it was used after the last finger or mouse).
    bool padInUse() const { return padInUse_; }

private:
    void Show(Ui& ui, const std::vector<Button*>& candidates);
    void Move(Ui& ui, Direction direction, const std::vector<Button*>& candidates);
    void ReleaseHeld(Ui& ui, bool click);
    void Finish(Ui& ui);  // keeps where the focus is and hands it to the Ui to draw
    // The direction the left stick is pushed in (a Direction), or -1.
    static int StickDirection(const Input& input);

    bool padInUse_ = false;
    bool shown_ = false;  // in use and a menu is up
    Ref<Button> focused_;
    Rect lastRect_;             // where the focus was, to pick up near it when its button goes
    Ref<Button> held_;          // the button the confirm press went down on
    int stickDirection_ = -1;   // the direction the stick is held in, or -1
    float stickRepeat_ = 0.0f;  // [Units: s] until the stick moves the focus again
};

}  // namespace engine
