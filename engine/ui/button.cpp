/*
 * Turns a button's textual bindings into calls on other objects. CheckBindings and Run both view
 * an event's three lists through Bindings and share one lookup order: Resolve searches the
 * target's components first, and BuiltInOf is used only when that finds nothing. CheckBindings
 * returns the first problem as text and is registered as the type's check in Describe, while Run
 * logs a problem and goes on with the next entry.
 */
#include "engine/ui/button.h"

#include <fmt/format.h>

#include <optional>

#include "engine/core/runtime.h"

namespace engine {
namespace {

// Holds references, so it must not outlive the lists it was built from. Operations and arguments
// have the same type, so swapping them in the braces would still compile.
struct Bindings {
    const char* field;  // the prefix of the three fields in files
    const std::vector<Ref<GameObject>>& targets;
    const std::vector<std::string>& operations;
    const std::vector<std::string>& arguments;
};

// The component of `target` that has the operation ("Operation" or "Type.Operation").
std::pair<Component*, const OperationInfo*> Resolve(const GameObject& target,
                                                    std::string_view name) {
    std::string_view typeName;
    // Splits at the first dot: "Door.Open" looks for "Open" on a component of type "Door", while
    // plain "Open" leaves typeName empty and accepts a component of any type.
    if (const size_t dot = name.find('.'); dot != std::string_view::npos) {
        typeName = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    for (const auto& component : target.components()) {
        // A component waiting to be destroyed can still be in the list; passing over it lets a
        // later one answer. Disabled components are not passed over.
        if (component->destroyRequested()) continue;
        if (!typeName.empty() && component->type().name != typeName) continue;
        if (const OperationInfo* op = component->type().FindOperation(name))
            return {component.get(), op};
    }
    // Both pointers are null together, so callers need to test only the operation.
    return {nullptr, nullptr};
}

// The operations every object answers besides its components' own, as a scene editor offers
// them on a button: "SetActive" ("GameObject.SetActive") switches the target object, and
// "Type.SetEnabled" its first component of that type; both take "true" or "false".
struct BuiltIn {
    enum Kind { None, SetActive, SetEnabled } kind = None;
    std::string_view typeName;  // SetEnabled: the component's type
};

// The returned typeName is a view into `name`, so that string must outlive the result.
BuiltIn BuiltInOf(std::string_view name) {
    if (name == "SetActive" || name == "GameObject.SetActive") return {BuiltIn::SetActive, {}};
    const size_t dot = name.find('.');
    // A bare "SetEnabled" or ".SetEnabled" is not built in, because it names no component type to
    // switch.
    if (dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "SetEnabled") {
        return {BuiltIn::SetEnabled, name.substr(0, dot)};
    }
    return {};
}

// Skips components being destroyed, as Resolve does, so both lookups agree on what the object
// still has.
Component* FirstOfType(const GameObject& target, std::string_view typeName) {
    for (const auto& component : target.components()) {
        if (!component->destroyRequested() && component->type().name == typeName)
            return component.get();
    }
    return nullptr;
}

// The match is exact: "True", "1" and an empty argument all give nullopt, so a built-in operation
// cannot go without its argument.
std::optional<bool> BoolArgument(std::string_view argument) {
    if (argument == "true") return true;
    if (argument == "false") return false;
    return std::nullopt;
}

// Why a built-in binding cannot run on `target` with `argument`; empty when it can.
std::string BuiltInProblem(const BuiltIn& builtIn, const GameObject& target,
                           std::string_view argument) {
    if (!BoolArgument(argument))
        return fmt::format("takes \"true\" or \"false\", not \"{}\"", argument);
    if (builtIn.kind == BuiltIn::SetEnabled && !FirstOfType(target, builtIn.typeName)) {
        return fmt::format("object '{}' has no component {}", target.name, builtIn.typeName);
    }
    return {};
}

// Call only after BuiltInProblem returned empty for the same values: both the parsed argument and
// the component found are dereferenced without a test.
void RunBuiltIn(const BuiltIn& builtIn, GameObject& target, std::string_view argument) {
    const bool on = *BoolArgument(argument);
    if (builtIn.kind == BuiltIn::SetActive) {
        target.SetActive(on);
    } else {
        FirstOfType(target, builtIn.typeName)->SetEnabled(on);
    }
}

std::string CheckOne(const Bindings& b) {
    // The sizes are compared first because the loop below indexes operations by the target's
    // position.
    if (b.operations.size() != b.targets.size()) {
        return fmt::format("{}Operations has {} entries but {}Targets has {}", b.field,
                           b.operations.size(), b.field, b.targets.size());
    }
    // Fewer arguments than targets are fine, more are not: three targets with one argument pass,
    // one target with two arguments fails.
    if (b.arguments.size() > b.targets.size()) {
        return fmt::format("{}Arguments has {} entries but {}Targets has only {}", b.field,
                           b.arguments.size(), b.field, b.targets.size());
    }
    for (size_t i = 0; i < b.targets.size(); ++i) {
        if (b.operations[i].empty()) return fmt::format("{}Operations/{} is empty", b.field, i);
        const GameObject* target = b.targets[i].get();
        // An unset target passes, since there is nothing to look the operation up on. A
        // component's own operation also passes here, without a look at its argument.
        if (!target || Resolve(*target, b.operations[i]).second) continue;
        if (const BuiltIn builtIn = BuiltInOf(b.operations[i]); builtIn.kind != BuiltIn::None) {
            const std::string_view argument =
                i < b.arguments.size() ? std::string_view(b.arguments[i]) : "";
            if (std::string problem = BuiltInProblem(builtIn, *target, argument);
                !problem.empty()) {
                return fmt::format("{}Operations/{}: {} {}", b.field, i, b.operations[i], problem);
            }
            continue;
        }
        return fmt::format("{}Operations/{}: object '{}' has no component with the operation '{}'",
                           b.field, i, target->name, b.operations[i]);
    }
    return {};
}

}  // namespace

void Button::AddListener(Event event, GameObject& target, std::string_view operation,
                         std::string_view argument) {
    // Generic, because the target list and the two string lists differ in type. Only arguments are
    // padded: with two targets and no arguments, two empty strings go in first and the new
    // argument lands at index 2. Targets and operations must already be equally long for the new
    // entry to line up.
    auto add = [&](auto& targets, auto& operations, auto& arguments) {
        // Arguments line up with their targets even when earlier entries had none.
        arguments.resize(targets.size());
        targets.emplace_back(target);
        operations.emplace_back(operation);
        arguments.emplace_back(argument);
    };
    switch (event) {
        case Event::Click:
            add(onClickTargets, onClickOperations, onClickArguments);
            break;
        case Event::PointerDown:
            add(onPointerDownTargets, onPointerDownOperations, onPointerDownArguments);
            break;
        case Event::PointerUp:
            add(onPointerUpTargets, onPointerUpOperations, onPointerUpArguments);
            break;
    }
}

void Button::Run(Event event) {
    const Bindings bindings =
        event == Event::Click
            ? Bindings{"onClick", onClickTargets, onClickOperations, onClickArguments}
        : event == Event::PointerDown ? Bindings{"onPointerDown", onPointerDownTargets,
                                                 onPointerDownOperations, onPointerDownArguments}
                                      : Bindings{"onPointerUp", onPointerUpTargets,
                                                 onPointerUpOperations, onPointerUpArguments};
    // Copies, because an operation may change this button's bindings or destroy it.
    const std::vector<Ref<GameObject>> targets = bindings.targets;
    const std::vector<std::string> operations = bindings.operations;
    const std::vector<std::string> arguments = bindings.arguments;
    const std::string name = gameObject().name;
    Runtime& run = runtime();
    // Stops at the shorter list, so three targets with two operations run two entries.
    for (size_t i = 0; i < targets.size() && i < operations.size(); ++i) {
        GameObject* target = targets[i].get();
        // The key holds the button's handle, the event and the entry, but not the kind of failure,
        // so the three warnings below share one key per entry. For handle index 7, generation 2,
        // the first click entry gives "ui.button.7.2.onClick.0".
        const std::string key = fmt::format("ui.button.{}.{}.{}.{}", handle().index,
                                            handle().generation, bindings.field, i);
        if (!target || target->destroyRequested()) {
            run.log.WarningOnce(key, fmt::format("Button '{}': {} entry {} has no target", name,
                                                 bindings.field, i));
            continue;
        }
        // Looked up when the entry's turn comes, not ahead of the loop, so a component that an
        // earlier entry marked for destruction is no longer chosen.
        auto [component, operation] = Resolve(*target, operations[i]);
        // Points into the local copy, so it stays valid even if the operation rewrites the
        // button's own lists.
        const std::string_view argument =
            i < arguments.size() ? std::string_view(arguments[i]) : std::string_view();
        // Testing `!operation` keeps the order used in CheckOne: a component that defines an
        // operation of this name itself takes precedence over the built-in one.
        if (const BuiltIn builtIn = BuiltInOf(operations[i]);
            !operation && builtIn.kind != BuiltIn::None) {
            if (std::string problem = BuiltInProblem(builtIn, *target, argument);
                !problem.empty()) {
                run.log.WarningOnce(key, fmt::format("Button '{}': {} on '{}' {}", name,
                                                     operations[i], target->name, problem));
            } else {
                RunBuiltIn(builtIn, *target, argument);
            }
            continue;
        }
        if (!operation) {
            run.log.WarningOnce(key, fmt::format("Button '{}': '{}' has no operation '{}'", name,
                                                 target->name, operations[i]));
            continue;
        }
        // The component is set whenever the operation is, as Resolve returns them as a pair.
        operation->call(*component, argument);
    }
}

std::string Button::CheckBindings() const {
    // The records live in the braced list for the whole loop and refer to this button's members,
    // so nothing is copied. Click is checked first, then pointer down, then pointer up.
    for (const Bindings& b :
         {Bindings{"onClick", onClickTargets, onClickOperations, onClickArguments},
          Bindings{"onPointerDown", onPointerDownTargets, onPointerDownOperations,
                   onPointerDownArguments},
          Bindings{"onPointerUp", onPointerUpTargets, onPointerUpOperations,
                   onPointerUpArguments}}) {
        if (std::string problem = CheckOne(b); !problem.empty()) return problem;
    }
    return {};
}

// Drops presses still being held, so pressed() does not stay true on a button disabled under a
// finger. The pointer-up bindings are not run here.
void Button::OnDisable() {
    pressCount_ = 0;
}

// CheckOne and Run build their messages from the prefixes "onClick", "onPointerDown" and
// "onPointerUp", so renaming a field here means changing those prefixes too.
void Button::Describe(TypeInfo<Button>& t) {
    t.Name("Button");
    t.Field("interactable", &Button::interactable);
    t.Field("onClickTargets", &Button::onClickTargets);
    t.Field("onClickOperations", &Button::onClickOperations);
    t.Field("onClickArguments", &Button::onClickArguments);
    t.Field("onPointerDownTargets", &Button::onPointerDownTargets);
    t.Field("onPointerDownOperations", &Button::onPointerDownOperations);
    t.Field("onPointerDownArguments", &Button::onPointerDownArguments);
    t.Field("onPointerUpTargets", &Button::onPointerUpTargets);
    t.Field("onPointerUpOperations", &Button::onPointerUpOperations);
    t.Field("onPointerUpArguments", &Button::onPointerUpArguments);
    t.Field("pressedColor", &Button::pressedColor);
    t.Field("disabledColor", &Button::disabledColor);
    t.Check([](const Button& button) { return button.CheckBindings(); });
}

}  // namespace engine
