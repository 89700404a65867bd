#pragma once
// Component: logic or data attached to a GameObject. A component type declares the hooks
// it wants as public, non-static member functions with these signatures:
//
//   void Awake(); void OnEnable(); void Start(); void FixedUpdate(); void Update();
//   void LateUpdate(); void OnDisable(); void OnDestroy();
//   void OnTriggerEnter(Collider&); void OnTriggerStay(Collider&); void OnTriggerExit(Collider&);
//   void OnCollisionEnter(Collision&); void OnAnimatorMove(); void OnAnimatorIK(int layer);
//
// The engine finds them at compile time (TypeOf<T>) and calls only those a type declares; a
// member named like a hook that cannot be called as one (private, or another signature) does
// not compile, so a hook is never silently skipped.
// See docs/architecture.md for when each runs and what it may do.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/type_info.h"

namespace engine {

class GameObject;
class Transform;
class Runtime;
class Log;
class LogChannel;
struct Time;
class Random;

class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    GameObject& gameObject() const { return *gameObject_; }
    // False for a detached instance (the scene loader checks field values on one).
    bool attached() const { return gameObject_ != nullptr; }
    Transform& transform() const;
    Runtime& runtime() const;
    const ComponentType& type() const { return *type_; }

    // Whether the component takes part: enabled, on an object active in the hierarchy.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return live_; }
    bool destroyRequested() const { return destroyRequested_; }

    // Conveniences over the runtime, for the component's own code.
    Time& time() const;
    // The game's own diagnostic lines: kept, and on the terminal only when it is verbose.
    LogChannel log() const;
    Random& random() const;
    template <class T>
    typename T::Statics& statics() const;
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    bool CompareTag(std::string_view tag) const;

    void Invoke(std::string_view operation, float delay);
    void InvokeRepeating(std::string_view operation, float firstDelay, float period);
    void CancelInvoke();
    void CancelInvoke(std::string_view operation);
    bool IsInvoking() const;
    bool IsInvoking(std::string_view operation) const;
    void StartCoroutine(Routine routine);
    void StopAllCoroutines();

private:
    friend class GameObject;
    friend class Runtime;

    GameObject* gameObject_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
    bool live_ = false;  // OnEnable called and not yet matched by OnDisable
    bool awoken_ = false;
    bool started_ = false;
    bool queuedForStart_ = false;
    bool destroyRequested_ = false;
    // Positions in the runtime's per-hook lists (fixed update, update, late update).
    uint32_t hookSlot_[3] = {UINT32_MAX, UINT32_MAX, UINT32_MAX};
};

// Behaviour: a component of game logic. All components can be enabled and disabled here, so
// Behaviour adds nothing; it names the role.
class Behaviour : public Component {};

namespace detail {

template <class T>
std::unique_ptr<Component> Create() {
    return std::make_unique<T>();
}

// Whether T declares a member called NAME at all, whatever its access or signature: a class
// deriving from T and from a probe that has a NAME finds the name ambiguous exactly when T has
// one too (name lookup comes before access and overload checks).
#define BACKSTREETS_MEMBER_NAME_PROBE(NAME)          \
    struct NAME##NameProbe {                         \
        int NAME;                                    \
    };                                               \
    template <class T>                               \
    struct NAME##NameLookup : T, NAME##NameProbe {}; \
    template <class T>                               \
    constexpr bool Declares##NAME = !requires {      \
        &NAME##NameLookup<T>::NAME;                  \
    };
BACKSTREETS_MEMBER_NAME_PROBE(Awake)
BACKSTREETS_MEMBER_NAME_PROBE(OnEnable)
BACKSTREETS_MEMBER_NAME_PROBE(Start)
BACKSTREETS_MEMBER_NAME_PROBE(FixedUpdate)
BACKSTREETS_MEMBER_NAME_PROBE(Update)
BACKSTREETS_MEMBER_NAME_PROBE(LateUpdate)
BACKSTREETS_MEMBER_NAME_PROBE(OnDisable)
BACKSTREETS_MEMBER_NAME_PROBE(OnDestroy)
BACKSTREETS_MEMBER_NAME_PROBE(OnTriggerEnter)
BACKSTREETS_MEMBER_NAME_PROBE(OnTriggerStay)
BACKSTREETS_MEMBER_NAME_PROBE(OnTriggerExit)
BACKSTREETS_MEMBER_NAME_PROBE(OnCollisionEnter)
BACKSTREETS_MEMBER_NAME_PROBE(OnAnimatorMove)
BACKSTREETS_MEMBER_NAME_PROBE(OnAnimatorIK)
#undef BACKSTREETS_MEMBER_NAME_PROBE

// A member named like a hook that the engine cannot call (private, or another signature) would
// silently never run: it is refused at compile time instead.
template <class T>
void CheckHookDeclarations() {
    static_assert(
        !DeclaresAwake<T> || requires(T & t) { t.Awake(); },
        "Awake is declared but is never called: a hook is a public void Awake()");
    static_assert(
        !DeclaresOnEnable<T> || requires(T & t) { t.OnEnable(); },
        "OnEnable is declared but is never called: a hook is a public void OnEnable()");
    static_assert(
        !DeclaresStart<T> || requires(T & t) { t.Start(); },
        "Start is declared but is never called: a hook is a public void Start()");
    static_assert(
        !DeclaresFixedUpdate<T> || requires(T & t) { t.FixedUpdate(); },
        "FixedUpdate is declared but is never called: a hook is a public void FixedUpdate()");
    static_assert(
        !DeclaresUpdate<T> || requires(T & t) { t.Update(); },
        "Update is declared but is never called: a hook is a public void Update()");
    static_assert(
        !DeclaresLateUpdate<T> || requires(T & t) { t.LateUpdate(); },
        "LateUpdate is declared but is never called: a hook is a public void LateUpdate()");
    static_assert(
        !DeclaresOnDisable<T> || requires(T & t) { t.OnDisable(); },
        "OnDisable is declared but is never called: a hook is a public void OnDisable()");
    static_assert(
        !DeclaresOnDestroy<T> || requires(T & t) { t.OnDestroy(); },
        "OnDestroy is declared but is never called: a hook is a public void OnDestroy()");
    static_assert(
        !DeclaresOnTriggerEnter<T> || requires(T & t, Collider & o) { t.OnTriggerEnter(o); },
        "OnTriggerEnter is declared but is never called: a hook is a public void "
        "OnTriggerEnter(Collider&)");
    static_assert(
        !DeclaresOnTriggerStay<T> || requires(T & t, Collider & o) { t.OnTriggerStay(o); },
        "OnTriggerStay is declared but is never called: a hook is a public void "
        "OnTriggerStay(Collider&)");
    static_assert(
        !DeclaresOnTriggerExit<T> || requires(T & t, Collider & o) { t.OnTriggerExit(o); },
        "OnTriggerExit is declared but is never called: a hook is a public void "
        "OnTriggerExit(Collider&)");
    static_assert(
        !DeclaresOnCollisionEnter<T> || requires(T & t, Collision & c) { t.OnCollisionEnter(c); },
        "OnCollisionEnter is declared but is never called: a hook is a public void "
        "OnCollisionEnter(Collision&)");
    static_assert(
        !DeclaresOnAnimatorMove<T> || requires(T & t) { t.OnAnimatorMove(); },
        "OnAnimatorMove is declared but is never called: a hook is a public void OnAnimatorMove()");
    static_assert(
        !DeclaresOnAnimatorIK<T> || requires(T & t, int layer) { t.OnAnimatorIK(layer); },
        "OnAnimatorIK is declared but is never called: a hook is a public void OnAnimatorIK(int)");
}

template <class T>
void FillHooks(ComponentType& type) {
    CheckHookDeclarations<T>();
    if constexpr (requires(T & t) { t.Awake(); })
        type.awake = [](Component& c) { static_cast<T&>(c).Awake(); };
    if constexpr (requires(T & t) { t.OnEnable(); })
        type.onEnable = [](Component& c) { static_cast<T&>(c).OnEnable(); };
    if constexpr (requires(T & t) { t.Start(); })
        type.start = [](Component& c) { static_cast<T&>(c).Start(); };
    if constexpr (requires(T & t) { t.FixedUpdate(); })
        type.fixedUpdate = [](Component& c) { static_cast<T&>(c).FixedUpdate(); };
    if constexpr (requires(T & t) { t.Update(); })
        type.update = [](Component& c) { static_cast<T&>(c).Update(); };
    if constexpr (requires(T & t) { t.LateUpdate(); })
        type.lateUpdate = [](Component& c) { static_cast<T&>(c).LateUpdate(); };
    if constexpr (requires(T & t) { t.OnDisable(); })
        type.onDisable = [](Component& c) { static_cast<T&>(c).OnDisable(); };
    if constexpr (requires(T & t) { t.OnDestroy(); })
        type.onDestroy = [](Component& c) { static_cast<T&>(c).OnDestroy(); };
    if constexpr (requires(T & t, Collider & other) { t.OnTriggerEnter(other); })
        type.onTriggerEnter = [](Component& c, Collider& o) {
            static_cast<T&>(c).OnTriggerEnter(o);
        };
    if constexpr (requires(T & t, Collider & other) { t.OnTriggerStay(other); })
        type.onTriggerStay = [](Component& c, Collider& o) { static_cast<T&>(c).OnTriggerStay(o); };
    if constexpr (requires(T & t, Collider & other) { t.OnTriggerExit(other); })
        type.onTriggerExit = [](Component& c, Collider& o) { static_cast<T&>(c).OnTriggerExit(o); };
    if constexpr (requires(T & t, Collision & collision) { t.OnCollisionEnter(collision); })
        type.onCollisionEnter = [](Component& c, Collision& o) {
            static_cast<T&>(c).OnCollisionEnter(o);
        };
    if constexpr (requires(T & t) { t.OnAnimatorMove(); })
        type.onAnimatorMove = [](Component& c) { static_cast<T&>(c).OnAnimatorMove(); };
    if constexpr (requires(T & t, int layer) { t.OnAnimatorIK(layer); })
        type.onAnimatorIK = [](Component& c, int layer) { static_cast<T&>(c).OnAnimatorIK(layer); };
}

template <class T>
struct IsSealed : std::false_type {};
template <class T>
requires requires {
    typename T::SealedType;
}
struct IsSealed<T> : std::is_same<typename T::SealedType, T> {};

template <class T>
ComponentType BuildType() {
    static_assert(
        !requires { typename T::SealedType; } || IsSealed<T>::value,
        "this component type derives from a sealed one (using SealedType = ...), whose "
        "lookups would not find it");
    ComponentType type;
    type.cppName = typeid(T).name();
    type.name = type.cppName;
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        type.create = &Create<T>;
    FillHooks<T>(type);
    if constexpr (requires(TypeInfo<T> & info) { T::Describe(info); }) {
        TypeInfo<T> info(type);
        T::Describe(info);
    }
    return type;
}

}  // namespace detail

// A component type sealed by `using SealedType = TheType;` has no subtypes: GetComponent finds
// its components by their type table instead of a dynamic_cast (for lookups made every step).
template <class T>
inline constexpr bool kSealedComponent = detail::IsSealed<std::remove_cv_t<T>>::value;

template <class T>
const ComponentType& TypeOf() {
    static_assert(std::is_base_of_v<Component, T>);
    static const ComponentType type = detail::BuildType<T>();
    return type;
}

}  // namespace engine
