#pragma once
// Runtime: one program run. It owns every object, every service and all run state; a fresh
// Runtime is a fresh program run. Nothing here is global.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/core/scenes.h"
#include "engine/core/scheduler.h"
#include "engine/core/service.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace engine {

// The type whose class-wide fields T's are: T itself unless it names a StaticsKey.
template <class T>
struct StaticsKeyFor {
    using type = T;
};
template <class T>
requires requires {
    typename T::StaticsKey;
}
struct StaticsKeyFor<T> {
    using type = typename T::StaticsKey;
    static_assert(std::is_same_v<typename T::Statics, typename type::Statics>,
                  "a type kept under another's statics key declares that type's Statics");
};
template <class T>
using StaticsKeyOf = typename StaticsKeyFor<T>::type;

struct RuntimeOptions {
    uint64_t seed = 1;
    bool echoLog = false;  // print log lines as they are written
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Time time;
    Log log;
    Random random;
    Scheduler scheduler{*this};
    Scenes scenes{*this};

    // One whole frame but drawing: see the frame order in docs/architecture.md.
    void Step(float frameSeconds);

    // Objects. New objects belong to the active scene and are active.
    GameObject& CreateObject(std::string name = "GameObject");
    // An object for a template: kept across loads, never active in the hierarchy.
    GameObject& CreateTemplateObject(std::string name);
    // A copy of `original` and its children, named "Name(Clone)", at a world pose.
    GameObject& Instantiate(const GameObject& original);
    GameObject& Instantiate(const GameObject& original, const Vector3& position,
                            const Quaternion& rotation, Transform* parent = nullptr);
    // A template of its own made from `original` (a template or a scene object) and its
    // children, named `name`: kept across loads and never active, as the scene's templates are.
    // Code that assembles a variant of a template once (the traffic's cars with their horn,
    // marker and driver) and then makes or pools instances of it.
    GameObject& CopyAsTemplate(const GameObject& original, std::string name);
    // Pools of template instances, so that what a scene makes and removes over and over (a
    // shot's effects) allocates nothing once the scene is loaded. ReservePool makes `count`
    // inactive instances of the template `original` now (or as many more as it takes to have that
    // many), in the order of the calls, so that runs stay deterministic. TakeFromPool gives out
    // one of them as Instantiate would make it: the template's names, tags, layers, local poses,
    // active flags and described fields copied onto it again, each component's other state put
    // back (TypeInfo::Poolable), then Awake, OnEnable and Start as for a new instance. A pool
    // that runs dry makes another (counted in its figures); a template without a pool is simply
    // instantiated. Destroying a pooled instance gives it back at the end of the frame: its
    // components see OnDisable and OnDestroy as when destroyed, every Ref to it turns false, and
    // it waits inactive (its colliders out of the physics world). One whose hierarchy or
    // components were changed since it was given out is destroyed instead. A scene load empties
    // every pool. A template whose components are not all poolable (or an object that is not a
    // template) gets no pool (a warning names the type) and ReservePool returns false.
    bool ReservePool(const GameObject& original, int count);
    GameObject& TakeFromPool(const GameObject& original, const Vector3& position,
                             const Quaternion& rotation);
    struct PoolFigures {
        int instances = 0;  // made, at reservation or when it ran dry
        int free = 0;       // waiting to be given out
        int taken = 0;      // given out, in all
        int madeDry = 0;    // made because none was free
        int returned = 0;   // given back
        int lost = 0;       // destroyed for good (changed, or under a destroyed parent)
    };
    // The figures of `original`'s pool; all zero when it has none.
    PoolFigures poolFigures(const GameObject& original) const;

    // Applied at the end of the frame (or `delay` seconds of game time later).
    void Destroy(GameObject& object, float delay = 0.0f);
    void Destroy(Component& component, float delay = 0.0f);
    void DontDestroyOnLoad(GameObject& object);

    // Active objects only, in creation order.
    GameObject* Find(std::string_view nameOrPath) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType() const {
        for (const auto& object : objects_) {
            if (!object->activeInHierarchy() || object->destroyRequested()) continue;
            if (T* found = object->GetComponent<T>(); found && found->enabled()) return found;
        }
        return nullptr;
    }
    // Every object of the scene and the kept set, active or not, in creation order.
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    // T's class-wide fields. A type may keep them under another type's key
    // (`using StaticsKey = K;`, with `using Statics = K::Statics;`): a lower layer then
    // declares fields that a component above it names, and both reach the same copy.
    template <class T>
    typename T::Statics& statics() {
        auto& slot = statics_[&typeid(StaticsKeyOf<T>)];
        if (!slot) slot = std::make_unique<StaticsHolder<typename T::Statics>>();
        return static_cast<StaticsHolder<typename T::Statics>*>(slot.get())->value;
    }

    // Makes the service S as S(Runtime&, args...). Within every phase services run in the
    // order they were made. The frame's services are made in one place, in their phase order
    // (engine/services/frame_services.h); making a service twice is a programming error.
    template <class S, class... Args>
    S& Create(Args&&... args) {
        static_assert(std::is_base_of_v<Service, S>);
        if (serviceIndex_.count(&typeid(S))) ServiceMadeTwice(typeid(S));
        auto service = std::make_unique<S>(*this, std::forward<Args>(args)...);
        S& ref = *service;
        AddService(&typeid(S), std::move(service));
        return ref;
    }
    // The service of type S. Asking for a service this runtime never made is a programming
    // error: it throws std::logic_error naming the type.
    template <class S>
    S& Get() {
        auto it = serviceIndex_.find(&typeid(S));
        if (it == serviceIndex_.end()) MissingService(typeid(S));
        return static_cast<S&>(*services_[it->second]);
    }
    template <class S>
    S* TryGet() const {
        auto it = serviceIndex_.find(&typeid(S));
        return it == serviceIndex_.end() ? nullptr : static_cast<S*>(services_[it->second].get());
    }

    // Every service, in the order they run within each phase.
    const std::vector<std::unique_ptr<Service>>& services() const { return services_; }

    // Hands work to the frame loop from any thread; it runs at the start of the next frame.
    void Post(std::function<void()> work);

    HandleTable& handles() { return handles_; }

    // While a batch is open, new objects wait to be awakened until it closes, so that a
    // scene's or a clone's components all exist (and their references resolve) before any
    // Awake or OnEnable runs.
    void BeginBatch();
    void EndBatch();

private:
    friend class GameObject;
    friend class Component;
    friend class Scenes;
    friend class Transform;

    struct StaticsHolderBase {
        virtual ~StaticsHolderBase() = default;
    };
    template <class S>
    struct StaticsHolder : StaticsHolderBase {
        S value{};
    };
    struct HookEntry {
        Component* component;
        void (*call)(Component&);
    };
    enum HookList { kFixedUpdate, kUpdate, kLateUpdate, kHookListCount };

    void AddService(const std::type_info* key, std::unique_ptr<Service> service);
    [[noreturn]] static void MissingService(const std::type_info& type);
    [[noreturn]] static void ServiceMadeTwice(const std::type_info& type);
    GameObject& NewObject(std::string name);
    void Register(Component& component);
    void OnBecameLive(Component& component);  // OnEnable, queue Start
    void OnBecameDead(Component& component);  // OnDisable
    void AwakeObject(GameObject& object);     // Awake + OnEnable of its components
    void RunStarts();
    void RunHooks(HookList list);
    void MarkForDestroy(GameObject& object);
    void ApplyDestroys();
    void DestroySubtree(GameObject& object);
    // The first steps of removing an object, whether freed or parked in its pool: OnDisable of
    // its live components and its routines stopped; later, OnDestroy of its awoken ones.
    void DisableForRemoval(GameObject& object);
    void CallOnDestroy(GameObject& object);
    void DestroyComponentNow(Component& component);
    void ReleaseComponent(Component& component);
    void UnloadSceneObjects();
    void CompactHookLists();
    struct Pool;
    Pool* FindPool(const GameObject& original) const;
    void MakePoolInstance(Pool& pool);
    bool MatchesTemplate(const GameObject& object, const GameObject& original) const;
    bool MayReturnToPool(const GameObject& root) const;
    void ReturnToPool(GameObject& root);
    void DeactivateForPool(GameObject& object);
    void RestoreFromTemplate(Pool& pool, uint32_t slot);

    HandleTable handles_;
    std::vector<std::unique_ptr<GameObject>> objects_;  // roots and children alike
    std::vector<std::unique_ptr<GameObject>> templates_;
    uint64_t objectsMade_ = 0;
    // Instantiate's lists (originals and their copies, the copied components), kept.
    struct CloneLists {
        std::vector<std::pair<const Object*, Object*>> copies;
        std::vector<Component*> components;
    };
    CloneLists cloneLists_;
    std::vector<HookEntry> hooks_[kHookListCount];
    bool hooksDirty_ = false;
    std::vector<Ref<Component>> startQueue_;
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    // The emptied buffers of the last queues applied, swapped back in as the next queues so
    // that a shot's effect destroyed every frame does not grow a new list each time.
    std::vector<GameObject*> spareDestroyQueue_;
    std::vector<Component*> spareComponentDestroyQueue_;
    int batchDepth_ = 0;
    std::vector<GameObject*> batchObjects_;
    std::vector<GameObject*> spareBatchObjects_;  // the last batch's emptied list, kept
    std::vector<std::unique_ptr<Pool>> pools_;    // in the order they were reserved
    std::unordered_map<const std::type_info*, std::unique_ptr<StaticsHolderBase>> statics_;
    std::vector<std::unique_ptr<Service>> services_;  // in the order they were made
    std::unordered_map<const std::type_info*, size_t> serviceIndex_;
    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::function<void()>> postedRunning_;
};

// Component conveniences that need the Runtime.
inline Runtime& Component::runtime() const {
    return gameObject_->runtime();
}
inline Transform& Component::transform() const {
    return gameObject_->transform();
}
inline Time& Component::time() const {
    return runtime().time;
}
inline LogChannel Component::log() const {
    return LogChannel(runtime().log, LogSource::Game);
}
inline Random& Component::random() const {
    return runtime().random;
}
template <class T>
typename T::Statics& Component::statics() const {
    return runtime().statics<T>();
}
template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
    return gameObject_->GetComponentInParent<T>();
}

template <class T>
template <class M, class S>
TypeInfo<T>& TypeInfo<T>::Static(std::string_view name, M S::*member) {
    static_assert(std::is_same_v<S, typename T::Statics>);
    type_.statics.push_back({std::string(name), &FieldTypeOf<M>(),
                             [member](Runtime& r) -> void* { return &(r.statics<T>().*member); }});
    return *this;
}

}  // namespace engine
