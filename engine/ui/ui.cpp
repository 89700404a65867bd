/*
 * Flattens the widget tree into a draw list and routes pointers to buttons and joysticks.
 * CollectWidgets takes the canvases from bottom to top and Visit appends their widgets in drawing
 * order; Raycast reads that list backwards, so the topmost widget wins. OnFrameStart passes
 * touches and the mouse to PointerBegan, PointerMoved and PointerEnded, and pointers_ remembers
 * what each finger went down on. DrawList makes the same walk with collectingDraw_ set. Each walk
 * rebuilds widgets_ and canvases_, so their contents hold only until the next one.
 */
#include "engine/ui/ui.h"

#include <algorithm>

#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/joystick.h"

namespace engine {
namespace {

// The button or joystick that takes the events of a pointer caught by `object`.
Component* EventTarget(GameObject& object) {
    // Climbs from the object that was hit, so a tap on a label inside a button reaches the button.
    // A disabled control is passed over and the search goes on upwards, up to and including the
    // nearest canvas.
    for (Transform* t = &object.transform(); t; t = t->parent()) {
        GameObject& o = t->gameObject();
        if (auto* button = o.GetComponent<Button>(); button && button->isActiveAndEnabled())
            return button;
        if (auto* stick = o.GetComponent<Joystick>(); stick && stick->isActiveAndEnabled())
            return stick;
        if (o.GetComponent<Canvas>()) break;
    }
    return nullptr;
}

// One enabled group that is not interactable is enough to refuse. The climb ends after an object
// with a group that ignores its parents, so locks above that object have no effect.
bool GroupsAllowInteraction(const GameObject& object) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        bool ignoresParents = false;
        for (const CanvasGroup* group : t->gameObject().GetComponents<CanvasGroup>()) {
            if (!group->enabled()) continue;
            if (!group->interactable) return false;
            ignoresParents = ignoresParents || group->ignoreParentGroups;
        }
        if (ignoresParents) break;
    }
    return true;
}

}  // namespace

Ui::Ui(Runtime& runtime) : runtime_(runtime) {}

// Asked again before each button event, because the handler of the one before may have disabled,
// locked or destroyed the button.
bool Ui::IsInteractable(const Button& button) {
    return button.isActiveAndEnabled() && !button.destroyRequested() &&
           !button.gameObject().destroyRequested() && button.interactable &&
           GroupsAllowInteraction(button.gameObject());
}

void Ui::CollectWidgets() {
    widgets_.clear();
    canvases_.clear();
    for (const auto& object : runtime_.objects()) {
        if (!object->activeInHierarchy() || object->destroyRequested()) continue;
        Canvas* canvas = object->GetComponent<Canvas>();
        if (!canvas || !canvas->enabled()) continue;
        // Canvases inside another canvas are drawn as part of it.
        const Transform* parent = object->transform().parent();
        if (parent && parent->gameObject().GetComponentInParent<Canvas>()) continue;
        canvases_.push_back(canvas);
    }
    // Stable, so canvases of equal sortingOrder keep the order of the runtime's objects: orders 5,
    // 0, 5 become 0 and then the two fives as they were found.
    std::stable_sort(canvases_.begin(), canvases_.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    for (Canvas* canvas : canvases_) Visit(canvas->gameObject(), canvas->scaleFactor(), 1.0f, true);
}

// Goes depth first with the parent before its children, so a child is drawn over its parent and is
// hit before it. alpha and blocks are passed by value: what a group changes reaches its own
// subtree but not the object's siblings.
void Ui::Visit(GameObject& object, float scale, float alpha, bool blocks) {
    if (!object.activeInHierarchy() || object.destroyRequested()) return;
    // Every group on the object counts: a scene's own fade and a layout's hiding of a panel
    // are separate groups on one panel.
    for (const CanvasGroup* group : object.GetComponents<CanvasGroup>()) {
        if (!group->enabled()) continue;
        // An inherited alpha of 0.5 and a group alpha of 0.4 give 0.2, or 0.4 when the group
        // ignores its parents.
        alpha = (group->ignoreParentGroups ? 1.0f : alpha) * group->alpha();
        blocks = (group->ignoreParentGroups || blocks) && group->blocksRaycasts;
    }
    if (const RectTransform* rectTransform = object.GetComponent<RectTransform>()) {
        Widget widget;
        widget.object = &object;
        widget.rect = rectTransform->screenRect();
        widget.alpha = alpha;
        const Image* image = object.GetComponent<Image>();
        const Text* text = object.GetComponent<Text>();
        const bool imageShown = image && image->enabled();
        const bool textShown = text && text->enabled();
        const Button* button = object.GetComponent<Button>();
        const Joystick* stick = object.GetComponent<Joystick>();
        // An enabled button or stick catches pointers even without an image. Alpha plays no part,
        // so a fully faded widget still catches them unless a group turns blocking off.
        widget.catches =
            blocks && ((imageShown && image->raycastTarget) || (textShown && text->raycastTarget) ||
                       (button && button->enabled()) || (stick && stick->enabled()));
        widgets_.push_back(widget);

        Rect drawn = widget.rect;
        if (imageShown && image->clipToParent) {
            const Transform* parent = object.transform().parent();
            const RectTransform* frame =
                parent ? parent->gameObject().GetComponent<RectTransform>() : nullptr;
            if (frame) {
                const Rect r = frame->screenRect();
                // The overlap of the two rectangles: a fill from x 50 to 150 in a frame from 0 to
                // 100 is drawn from 50 to 100. Without an overlap the size becomes 0 and the test
                // below skips the image.
                const float x0 = std::max(drawn.x, r.x), y0 = std::max(drawn.y, r.y);
                const float x1 = std::min(drawn.x + drawn.width, r.x + r.width);
                const float y1 = std::min(drawn.y + drawn.height, r.y + r.height);
                drawn = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
            }
        }
        // Pointer walks leave collectingDraw_ off, so they gather widgets without adding to
        // drawList_.
        if (collectingDraw_ && imageShown && drawn.width > 0.0f && drawn.height > 0.0f) {
            Color color = image->color;
            if (button && button->enabled()) {
                // Disabled wins over pressed, so a button locked while it is held shows
                // disabledColor.
                if (!IsInteractable(*button)) {
                    color *= button->disabledColor;
                } else if (button->pressed()) {
                    color *= button->pressedColor;
                }
            }
            color.a *= alpha;
            if (image->outlineWidth > 0.0f && image->outlineColor.a > 0.0f) {
                // Added before the image so that it lies beneath it. An outlineWidth of 2 at scale
                // 1.5 puts 3 px on every side.
                UiDrawItem frame;
                frame.kind = UiDrawItem::Kind::Rect;
                const float w = image->outlineWidth * scale;
                frame.rect = {drawn.x - w, drawn.y - w, drawn.width + 2.0f * w,
                              drawn.height + 2.0f * w};
                frame.object = &object;
                frame.color = image->outlineColor;
                frame.color.a *= alpha;
                drawList_.push_back(frame);
            }
            UiDrawItem item;
            item.kind = UiDrawItem::Kind::Rect;
            item.rect = drawn;
            item.object = &object;
            item.color = color;
            item.sprite = image->sprite;
            drawList_.push_back(item);
        }
        if (collectingDraw_ && textShown && !text->text.empty()) {
            UiDrawItem item;
            item.kind = UiDrawItem::Kind::Text;
            // Text takes the whole rectangle; clipToParent narrows only the image.
            item.rect = widget.rect;
            item.object = &object;
            item.color = text->color;
            item.color.a *= alpha;
            item.text = text->text;
            item.fontSize = static_cast<float>(text->fontSize) * scale;
            item.alignment = text->alignment;
            drawList_.push_back(item);
        }
    }
    // Children may be added by what a visit calls; index by position.
    const std::vector<Transform*>& children = object.transform().children();
    for (size_t i = 0; i < children.size(); ++i)
        Visit(children[i]->gameObject(), scale, alpha, blocks);
}

// Walks the tree afresh on every call, so the answer includes changes made by a handler that has
// just run. The first catching widget ends the search even if it takes no events, which is how a
// plain panel shields the buttons behind it.
GameObject* Ui::Raycast(const Vector2& screenPosition) {
    CollectWidgets();
    for (auto it = widgets_.rbegin(); it != widgets_.rend(); ++it) {
        if (it->catches && it->rect.Contains(screenPosition)) return it->object;
    }
    return nullptr;
}

Button* Ui::ButtonAt(const Vector2& screenPosition) {
    GameObject* hit = Raycast(screenPosition);
    // A joystick as the target gives null, so a stick lying over a button hides it.
    return hit ? dynamic_cast<Button*>(EventTarget(*hit)) : nullptr;
}

std::vector<Button*> Ui::ShownButtons() {
    CollectWidgets();
    std::vector<Button*> buttons;
    for (const Widget& widget : widgets_) {
        // Inactive objects never get into widgets_, so only the component's own flag is left to
        // test. Locked buttons are included.
        if (auto* button = widget.object->GetComponent<Button>(); button && button->enabled())
            buttons.push_back(button);
    }
    return buttons;
}

void Ui::SetFocusHighlight(Button* button) {
    focusHighlight_ = button ? RefBase(button) : RefBase();
}

Button* Ui::focusHighlight() const {
    return dynamic_cast<Button*>(focusHighlight_.GetObject());
}

const std::vector<UiDrawItem>& Ui::DrawList() {
    drawList_.clear();
    // On for this walk only; left on, a later Raycast would add items to drawList_ as well.
    collectingDraw_ = true;
    CollectWidgets();
    collectingDraw_ = false;
    // The gamepad's focus: a frame around its button, over everything else.
    if (Button* focused = focusHighlight(); focused && focused->isActiveAndEnabled()) {
        if (const auto* rectTransform = focused->gameObject().GetComponent<RectTransform>()) {
            const Rect r = rectTransform->screenRect();
            const float w = kFocusOutline;
            // Bottom, top, left and right strips. The first two reach w further at both ends to
            // fill the corners, so the strips do not overlap. The width is not multiplied by the
            // canvas scale.
            const Rect edges[] = {{r.x - w, r.y - w, r.width + 2.0f * w, w},
                                  {r.x - w, r.y + r.height, r.width + 2.0f * w, w},
                                  {r.x - w, r.y, w, r.height},
                                  {r.x + r.width, r.y, w, r.height}};
            for (const Rect& edge : edges) {
                UiDrawItem item;
                item.kind = UiDrawItem::Kind::Rect;
                item.rect = edge;
                item.color = Color(1.0f, 0.85f, 0.1f, 1.0f);
                item.object = &focused->gameObject();
                drawList_.push_back(item);
            }
        }
    }
    return drawList_;
}

bool Ui::PointerOnControl(int fingerId) const {
    for (const Pointer& pointer : pointers_) {
        if (pointer.id == fingerId) return pointer.onControl;
    }
    return false;
}

Ui::Pointer* Ui::FindPointer(int id) {
    for (Pointer& pointer : pointers_) {
        if (pointer.id == id) return &pointer;
    }
    return nullptr;
}

void Ui::PointerBegan(int id, const Vector2& position) {
    // A finger id reused without an end we saw: let the old press go first.
    if (FindPointer(id)) PointerEnded(id, position, true);
    Pointer pointer;
    pointer.id = id;
    if (GameObject* hit = Raycast(position)) {
        Component* target = EventTarget(*hit);
        // Set before the tests below, so a finger on a locked button or on a stick already held
        // still counts as being on a control.
        pointer.onControl = target != nullptr;
        if (auto* button = dynamic_cast<Button*>(target)) {
            if (PointerDown(*button)) pointer.target = RefBase(button);
        } else if (auto* stick = dynamic_cast<Joystick*>(target)) {
            if (GroupsAllowInteraction(stick->gameObject()) && !stick->held()) {
                stick->Begin(id);
                // Moves the stick to where the finger landed at once, without waiting for the
                // first move.
                stick->Drag(position);
                pointer.target = RefBase(stick);
            }
        }
    }
    // Kept even without a target, so that PointerOnControl can answer for this finger until it
    // ends.
    pointers_.push_back(pointer);
}

void Ui::PointerMoved(int id, const Vector2& position) {
    Pointer* pointer = FindPointer(id);
    if (!pointer) return;
    // Only a stick follows moves; a button is settled on release. The id test leaves out a stick
    // that was let go in the meantime, for instance when its panel was hidden, so it stays at
    // rest.
    if (auto* stick = dynamic_cast<Joystick*>(pointer->target.GetObject());
        stick && stick->fingerId_ == id) {
        stick->Drag(position);
    }
}

void Ui::PointerEnded(int id, const Vector2& position, bool canceled) {
    auto it = std::find_if(pointers_.begin(), pointers_.end(),
                           [id](const Pointer& p) { return p.id == id; });
    if (it == pointers_.end()) return;
    // Copied because the erase destroys the entry. Erasing comes before any handler runs, so a
    // handler that changes pointers_ cannot upset the iterator.
    const RefBase target = it->target;
    pointers_.erase(it);
    Object* object = target.GetObject();
    if (auto* stick = dynamic_cast<Joystick*>(object); stick && stick->fingerId_ == id) {
        stick->End();
    } else if (auto* button = dynamic_cast<Button*>(object)) {
        // Tested before PointerUp runs, so a layout changed by that handler does not alter where
        // the release counted.
        const bool over = !canceled && ButtonAt(position) == button;
        // Lowered even if the button was locked while held; otherwise the press would stay
        // counted.
        if (button->pressCount_ > 0) --button->pressCount_;
        if (IsInteractable(*button)) button->Run(Button::Event::PointerUp);
        // A click needs the pointer to come up over the button it went down on.
        if (over && IsInteractable(*button)) button->Run(Button::Event::Click);
    }
}

bool Ui::PointerDown(Button& button) {
    if (!IsInteractable(button)) return false;
    // A count rather than a flag, so a button held by two fingers needs two releases.
    ++button.pressCount_;
    button.Run(Button::Event::PointerDown);
    return true;
}

bool Ui::PointerUp(Button& button) {
    if (!IsInteractable(button)) return false;
    if (button.pressCount_ > 0) --button.pressCount_;
    button.Run(Button::Event::PointerUp);
    return true;
}

// Performs a whole tap from code: down, up, click. There is no position and no hit test, so a
// covered button can be pressed too. True means the click ran.
bool Ui::Press(Button& button) {
    if (!PointerDown(button)) return false;
    // Checked after each handler, since `button` is a plain reference and must not be used once
    // its object is gone.
    const Ref<Button> alive(button);
    // The hold events ran; the button may have been switched off by them, as with a tap.
    if (!alive || !PointerUp(button)) return false;
    if (!alive || !IsInteractable(button)) return false;
    button.Run(Button::Event::Click);
    return true;
}

void Ui::OnFrameStart() {
    Input& input = runtime_.Get<Input>();
    // The mouse is one more finger (its id no real finger has).
    const std::optional<Touch>& mouse = input.mouseTouch();
    // One index runs over the touches and then the mouse: with two touches, 0 and 1 are fingers
    // and 2 is the mouse, if there is one.
    for (size_t i = 0; i < input.touches().size() + (mouse ? 1 : 0); ++i) {
        const Touch& touch = i < input.touches().size() ? input.touches()[i] : *mouse;
        switch (touch.phase) {
            case TouchPhase::Began:
                PointerBegan(touch.fingerId, touch.position);
                break;
            case TouchPhase::Moved:
            // A finger held still drags its stick again, so the axes are written anew with the
            // same offset.
            case TouchPhase::Stationary:
                PointerMoved(touch.fingerId, touch.position);
                break;
            case TouchPhase::Ended:
                PointerEnded(touch.fingerId, touch.position, false);
                break;
            // Releases what the finger held but never clicks.
            case TouchPhase::Canceled:
                PointerEnded(touch.fingerId, touch.position, true);
                break;
        }
    }
}

}  // namespace engine
