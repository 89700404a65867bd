/*
 * Keeps an object's active state in step with its parent chain and turns each change into calls on
 * the Runtime. SetActive changes only the object's own flag; RefreshActive combines it with the
 * parent's result, wakes or stops the components, then recurses into the children. AddComponent
 * and SetEnabled make the same kind of call for one component, and hold it back while
 * awakeDeferred_ is set. The timer and coroutine methods of Component pass the component to the
 * runtime's scheduler as the owner.
 */
#include "engine/core/game_object.h"

#include "engine/core/runtime.h"

namespace engine {

GameObject::GameObject(Runtime& runtime, std::string objectName)
    : name(std::move(objectName)), runtime_(runtime), transform_(*this) {}

GameObject::~GameObject() = default;

Component& GameObject::AddComponent(const ComponentType& type) {
    std::unique_ptr<Component> component = type.create();
    Component& added = *component;
    added.gameObject_ = this;
    added.type_ = &type;
    // Stored and registered before awake runs, so the hook can already find the component on its
    // object. `added` stays valid if the hook adds more components, because the vector holds
    // pointers.
    components_.push_back(std::move(component));
    runtime_.Register(added);
    if (activeInHierarchy_ && !awakeDeferred_) {
        added.awoken_ = true;
        if (type.awake) type.awake(added);
        // The awake hook may have disabled the component, deactivated the object, asked for
        // destruction or already made it live, so all of this is read after the hook.
        if (added.enabled_ && activeInHierarchy_ && !added.live_ && !added.destroyRequested_) {
            runtime_.OnBecameLive(added);
        }
    }
    return added;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    RefreshActive();
}

void GameObject::RefreshActive() {
    const Transform* parent = transform_.parent();
    const bool nowActive = activeSelf_ && !isTemplate_ && !destroyRequested_ &&
                           (!parent || parent->gameObject().activeInHierarchy_);
    if (nowActive == activeInHierarchy_) return;
    // Set before any hook runs: the children's refresh reads it, and a nested call that finds no
    // change returns at once.
    activeInHierarchy_ = nowActive;
    if (!awakeDeferred_) {
        if (nowActive) {
            runtime_.AwakeObject(*this);
        } else {
            // Components can remove themselves in OnDisable: index, do not iterate.
            for (size_t i = 0; i < components_.size(); ++i) {
                Component& c = *components_[i];
                if (c.live_) runtime_.OnBecameDead(c);
            }
            runtime_.scheduler.StopRoutinesOf(*this);
        }
    }
    // The hook may have changed the hierarchy; walk the children as they are now.
    for (size_t i = 0; i < transform_.children().size(); ++i) {
        transform_.children()[i]->gameObject().RefreshActive();
    }
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    GameObject& object = *gameObject_;
    if (!object.activeInHierarchy_ || object.awakeDeferred_ || !awoken_) return;
    if (enabled && !live_ && !destroyRequested_) {
        object.runtime_.OnBecameLive(*this);
    } else if (!enabled && live_) {
        object.runtime_.OnBecameDead(*this);
    }
}

bool Component::CompareTag(std::string_view tag) const {
    return gameObject_->CompareTag(tag);
}

void Component::Invoke(std::string_view operation, float delay) {
    runtime().scheduler.Invoke(*this, operation, delay);
}
void Component::InvokeRepeating(std::string_view operation, float firstDelay, float period) {
    runtime().scheduler.InvokeRepeating(*this, operation, firstDelay, period);
}
void Component::CancelInvoke() {
    runtime().scheduler.CancelInvoke(*this);
}
void Component::CancelInvoke(std::string_view operation) {
    runtime().scheduler.CancelInvoke(*this, operation);
}
bool Component::IsInvoking() const {
    return runtime().scheduler.IsInvoking(*this);
}
bool Component::IsInvoking(std::string_view operation) const {
    return runtime().scheduler.IsInvoking(*this, operation);
}
void Component::StartCoroutine(Routine routine) {
    // A routine needs an active object, as in the engines the game logic comes from.
    if (!gameObject_->activeInHierarchy()) {
        // The key holds the object's name, so objects that share a name share one warning.
        log().WarningOnce("StartCoroutine inactive " + gameObject_->name,
                          fmt::format("StartCoroutine: '{}' is inactive; the routine does not run",
                                      gameObject_->name));
        return;
    }
    runtime().scheduler.StartRoutine(*this, std::move(routine));
}
void Component::StopAllCoroutines() {
    runtime().scheduler.StopRoutines(*this);
}

}  // namespace engine
