#pragma once
// GameObject: a named thing in a scene with a tag, a layer, an active flag, a Transform and
// components. Objects are created and destroyed through the Runtime.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"

namespace engine {

class Runtime;

class GameObject : public Object {
public:
    GameObject(Runtime& runtime, std::string name);
    ~GameObject() override;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Runtime& runtime() const { return runtime_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool CompareTag(std::string_view otherTag) const { return tag == otherTag; }
    // A template object: never active in the hierarchy, never found, only instantiated.
    bool isTemplate() const { return isTemplate_; }
    bool keptAcrossLoads() const { return kept_; }
    bool destroyRequested() const { return destroyRequested_; }
    // Rises with each object the runtime makes: objects() lists them in this order.
    uint64_t creationSerial() const { return creationSerial_; }
    // Part of an instance kept in one of the runtime's pools (Runtime::ReservePool):
    // destroying its root gives it back.
    bool pooled() const { return poolId_ != 0; }
    // Part of a pooled instance waiting to be given out: inactive, and no part of the game's
    // state (as an object destroyed is not).
    bool inPool() const { return inPool_; }

    template <class T>
    T& AddComponent() {
        return static_cast<T&>(AddComponent(TypeOf<T>()));
    }
    // Adds a component of a type known by its table (the scene loader's path).
    Component& AddComponent(const ComponentType& type);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_) {
            if (T* match = As<T>(*c); match && !c->destroyRequested_) return match;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& c : components_) {
            if (T* match = As<T>(*c); match && !c->destroyRequested_) found.push_back(match);
        }
        return found;
    }
    // This object first, then its children depth first; inactive objects are skipped unless
    // asked for.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return nullptr;
        if (T* own = GetComponent<T>()) return own;
        for (const Transform* child : transform_.children()) {
            if (T* found = child->gameObject().GetComponentInChildren<T>(includeInactive))
                return found;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        CollectInChildren(found, includeInactive);
        return found;
    }
    // This object first, then its parents up to the root.
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent()) {
            if (T* found = t->gameObject().GetComponent<T>()) return found;
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Runtime;
    friend class Transform;
    friend class Component;

    // The component as a T, or null. A sealed type has no subtypes, so its type table (every
    // component of the type is made from it) tells its components apart without walking the
    // class hierarchy, which a lookup repeated each step over many objects would.
    template <class T>
    static T* As(Component& component) {
        if constexpr (kSealedComponent<T>) {
            return component.type_ == &TypeOf<std::remove_cv_t<T>>() ? static_cast<T*>(&component)
                                                                     : nullptr;
        } else {
            return dynamic_cast<T*>(&component);
        }
    }

    template <class T>
    void CollectInChildren(std::vector<T*>& found, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return;
        for (T* own : GetComponents<T>()) found.push_back(own);
        for (const Transform* child : transform_.children()) {
            child->gameObject().CollectInChildren(found, includeInactive);
        }
    }
    // Recomputes activeInHierarchy for this subtree and runs the enable/disable hooks.
    void RefreshActive();

    Runtime& runtime_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool isTemplate_ = false;
    bool kept_ = false;
    bool destroyRequested_ = false;
    bool awakeDeferred_ = false;  // created inside a batch; awakened when the batch ends
    uint64_t creationSerial_ = 0;
    uint32_t poolId_ = 0;    // 1 + its pool's index among the runtime's pools; 0: none
    uint32_t poolSlot_ = 0;  // its place among the pool's instances
    bool inPool_ = false;
};

}  // namespace engine
