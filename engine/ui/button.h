#pragma once
// Button: calls operations of other components when clicked (pressed and released over
// it), and optionally when a pointer goes down on it and comes up again (hold buttons such
// as aiming).
//
// Bindings are three parallel lists per event, so that scene files can set them with plain
// fields. Entry i calls operation i on object i, with argument i when the list has one:
//
//   {"type": "Button",
//    "onClickTargets":    ["@missionManager"],
//    "onClickOperations": ["MissionDialogActive"],
//    "onClickArguments":  ["Race1"]}
//
// An operation is named "Operation" (the first component of the object that has it) or
// "Type.Operation". Arguments may be left out (shorter list, or ""); an operation without a
// parameter ignores its argument. The same shape serves "onPointerDown..." and
// "onPointerUp...".
//
// Every object also answers two operations of its own, as a scene editor offers them:
// "SetActive" switches the target object and "Type.SetEnabled" its first component of that
// type, each with the argument "true" or "false" (checked when the scene loads).

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class Button : public Component {
public:
    bool interactable = true;
    std::vector<Ref<GameObject>> onClickTargets;
    std::vector<std::string> onClickOperations;
    std::vector<std::string> onClickArguments;
    std::vector<Ref<GameObject>> onPointerDownTargets;
    std::vector<std::string> onPointerDownOperations;
    std::vector<std::string> onPointerDownArguments;
    std::vector<Ref<GameObject>> onPointerUpTargets;
    std::vector<std::string> onPointerUpOperations;
    std::vector<std::string> onPointerUpArguments;
    // Tints applied to the button's own Image when drawn.
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    enum class Event { Click, PointerDown, PointerUp };
    // Appends a binding to an event's lists.
    void AddListener(Event event, GameObject& target, std::string_view operation,
                     std::string_view argument = {});
    // Runs an event's bindings in order, whatever the button's state (the Ui checks that).
    // A missing target or operation logs one warning; the other entries still run.
    void Run(Event event);
    // An empty string when every event's lists fit together and each target that is set has
    // its operation; otherwise the reason, naming the field and the entry.
    std::string CheckBindings() const;

    // Whether a pointer is held down on it now.
    bool pressed() const { return pressCount_ > 0; }

    void OnDisable();

    static void Describe(TypeInfo<Button>& t);

private:
    friend class Ui;
    int pressCount_ = 0;
};

}  // namespace engine
