#pragma once
// Ui: pointer handling and drawing for every canvas of the run.
//
// Each frame, after input is sampled, the Ui turns touches (and the mouse, unless Input
// treats it as a touch) into widget events: a pointer that goes down on a button presses
// it; coming up over the same button clicks it. Joysticks follow the finger that grabbed
// them. Touches stay visible to Input either way.
//
// Hit testing takes the topmost widget under a point: canvases by sortingOrder, widgets in
// hierarchy order (later on top). Images (raycastTarget), buttons and joysticks catch
// pointers; inactive objects, disabled components and groups that do not block raycasts do
// not. The caught widget, or the nearest button or joystick above it, gets the event. A
// button that is not interactable (itself or by a group) swallows the pointer and does
// nothing.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/service.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine {

class Button;
class Canvas;
class GameObject;
class Joystick;
class Runtime;

struct UiDrawItem {
    enum class Kind { Rect, Text };
    Kind kind = Kind::Rect;
    Rect rect;                // [Units: px] screen, bottom-left origin
    Color color{1.0f};        // alpha already multiplied by the canvas groups
    std::string_view text;    // Text: the label; valid until the next frame
    std::string_view sprite;  // Rect: the picture name, or empty
    float fontSize = 14.0f;   // [Units: px] on the screen
    TextAnchor alignment = TextAnchor::UpperLeft;
    const GameObject* object = nullptr;  // the widget it draws
};

class Ui : public Service {
public:
    explicit Ui(Runtime& runtime);
    void OnFrameStart() override;

    // Headless presses, by the same path as a tap: a button that is inactive, disabled or
    // not interactable does nothing. Press clicks (down, up, click); PointerDown and
    // PointerUp run the hold events. Each returns whether the button took the event.
    bool Press(Button& button);
    bool PointerDown(Button& button);
    bool PointerUp(Button& button);

    // Whether a button would take a pointer now: active, enabled, interactable itself and
    // in every canvas group above it.
    static bool IsInteractable(const Button& button);

    // Whether the finger (a touch's fingerId) went down on a button or a joystick this frame
    // or earlier and has not lifted: such a finger belongs to that control, and code that
    // reads raw touches (a drag to look) leaves it alone. A button that is not interactable
    // still holds the finger it swallowed.
    bool PointerOnControl(int fingerId) const;

    // The topmost widget object under a screen point, or null.
    GameObject* Raycast(const Vector2& screenPosition);
    Button* ButtonAt(const Vector2& screenPosition);

    // Every button on the screen now, in hierarchy order (later on top), whatever its state.
    std::vector<Button*> ShownButtons();

    // The button a gamepad's focus is on (button_focus.h), outlined on top of everything;
    // null for none.
    void SetFocusHighlight(Button* button);
    Button* focusHighlight() const;
    static constexpr float kFocusOutline = 4.0f;  // [Units: px] the frame's width

    // What to draw, back to front.
    const std::vector<UiDrawItem>& DrawList();

private:
    struct Pointer {
        int id = 0;
        RefBase target;          // the Button or Joystick it went down on
        bool onControl = false;  // it went down on a button or joystick, taken or swallowed
    };
    struct Widget {
        GameObject* object = nullptr;
        Rect rect;
        float alpha = 1.0f;
        bool catches = false;
    };
    void CollectWidgets();
    void Visit(GameObject& object, float scale, float alpha, bool blocks);
    void PointerBegan(int id, const Vector2& position);
    void PointerMoved(int id, const Vector2& position);
    void PointerEnded(int id, const Vector2& position, bool canceled);
    Pointer* FindPointer(int id);

    Runtime& runtime_;
    std::vector<Pointer> pointers_;
    std::vector<Widget> widgets_;
    std::vector<Canvas*> canvases_;
    std::vector<UiDrawItem> drawList_;
    bool collectingDraw_ = false;
    RefBase focusHighlight_;
};

}  // namespace engine
