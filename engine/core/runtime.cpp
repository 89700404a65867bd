/*
 * Runs the frame and manages the life of objects, components and services. Step calls posted work,
 * services, component hooks and the scheduler in a fixed order, and near its end frees what
 * Destroy only marked and queued. While a batch is open, new objects are collected and not
 * awakened, so that a copied hierarchy has its fields, references and place before its first
 * Awake. Pools reuse hierarchies copied from a template: a returned one gets new handles and
 * cleared lifecycle flags, and its fields are restored when it is taken again.
 */
#include "engine/core/runtime.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace engine {

Runtime::Runtime(RuntimeOptions options) : random(options.seed) {
    log.SetEcho(options.echoLog);
}

Runtime::~Runtime() {
    // Components see OnDisable and OnDestroy as at a scene unload, while services still exist.
    for (auto& object : objects_) object->kept_ = false;
    // With kept_ cleared above, this also takes the objects that DontDestroyOnLoad had spared.
    UnloadSceneObjects();
    ApplyDestroys();
    // Templates have a list of their own that the unload does not walk; they are freed here with
    // no OnDisable or OnDestroy, as they were never awakened.
    templates_.clear();
    objects_.clear();
    // Services end in the reverse of the order they were made.
    while (!services_.empty()) services_.pop_back();
}

void Runtime::AddService(const std::type_info* key, std::unique_ptr<Service> service) {
    // The index is read before the push, so it is the place the service is about to take. That
    // place also sets its turn in each of the frame's service calls.
    serviceIndex_[key] = services_.size();
    services_.push_back(std::move(service));
}

namespace {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    // The demangler returns a buffer from malloc, so it must go back through free. When demangling
    // fails, the mangled name is used instead.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

void Runtime::MissingService(const std::type_info& type) {
    throw std::logic_error(
        fmt::format("Runtime::Get<{0}>: this runtime has no {0} (the frame's services are made "
                    "by engine::CreateFrameServices)",
                    TypeName(type)));
}

void Runtime::ServiceMadeTwice(const std::type_info& type) {
    throw std::logic_error(
        fmt::format("Runtime::Create<{0}>: this runtime already has a {0}", TypeName(type)));
}

// The lock lets another thread hand work to the thread that calls Step. The work waits for the
// start of the next Step, whatever the frame is doing now.
void Runtime::Post(std::function<void()> work) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(work));
}

// ---------------------------------------------------------------------------------------------
// The frame.

void Runtime::Step(float frameSeconds) {
    {
        // Only the swap is done under the lock. The work then runs unlocked, so it may call Post
        // itself without a deadlock; what it posts lands in posted_ and runs in the next Step.
        std::lock_guard lock(postMutex_);
        postedRunning_.swap(posted_);
    }
    for (auto& work : postedRunning_) work();
    postedRunning_.clear();

    frameSeconds = std::max(0.0f, frameSeconds);
    time.unscaledDeltaTime = frameSeconds;
    time.unscaledTime += frameSeconds;
    // The frame is capped before it is scaled: with a maximum of 0.1 and a time scale of 2, a
    // frame of 0.5 s adds 0.5 to unscaled time but 0.2 to game time. Negative frame lengths and
    // scales count as 0, so game time never runs backwards.
    const float scaled =
        std::min(frameSeconds, time.maximumDeltaTime) * std::max(0.0f, time.timeScale);
    time.deltaTime = scaled;
    time.time += scaled;
    ++time.frameCount;

    for (const auto& service : services_) service->OnFrameStart();

    // Components that went live since the last pass get Start here, ahead of the first FixedUpdate
    // they could see.
    RunStarts();
    // Fixed steps catch the fixed clock up with game time; a tiny tolerance keeps float
    // rounding from dropping a step that is due exactly now.
    const double fixedStep = time.fixedDeltaTime;
    // With a step of 0.02, a fixed clock at 0 and game time at 0.05, two steps run and the clock
    // stops at 0.04; the remaining 0.01 carries over to later frames. The test for a positive step
    // keeps a zero step from looping forever.
    while (fixedStep > 0.0 && time.fixedTime + fixedStep <= time.time + 1e-7) {
        time.fixedTime += fixedStep;
        time.inFixedStep = true;
        // Hooks and services read the fixed step as deltaTime while inside the loop; the frame's
        // own value is put back after it.
        time.deltaTime = time.fixedDeltaTime;
        RunHooks(kFixedUpdate);
        for (const auto& service : services_) service->OnFixedStep();
        time.inFixedStep = false;
    }
    time.deltaTime = scaled;

    // A second pass, for components that went live during the fixed steps. They miss the remaining
    // fixed steps of this frame, since RunHooks skips what has not started, but they get Start
    // before this frame's Update.
    RunStarts();
    RunHooks(kUpdate);
    scheduler.RunDue();
    for (const auto& service : services_) service->OnAfterUpdate();
    for (const auto& service : services_) service->OnAnimate();
    RunHooks(kLateUpdate);
    for (const auto& service : services_) service->OnAfterLateUpdate();

    // Destroys are applied on both sides of the scene change: first what the frame asked for, then
    // anything queued while the pending change was carried out. Hook lists are compacted only
    // after that, when Step is no longer walking them.
    ApplyDestroys();
    scenes.ApplyPending();
    ApplyDestroys();
    CompactHookLists();
    for (const auto& service : services_) service->OnEndOfFrame();
}

void Runtime::RunStarts() {
    // Start may add components; they join this pass.
    for (size_t i = 0; i < startQueue_.size(); ++i) {
        // The queue holds handles, so a component destroyed while it waited comes back as null.
        Component* c = startQueue_[i].get();
        if (!c) continue;
        // Cleared even when Start is not called below: a component that is not live now leaves the
        // queue, and OnBecameLive can queue it again when it is enabled later.
        c->queuedForStart_ = false;
        if (c->started_ || !c->live_) continue;
        // Set before the call, so that a Start which disables and enables its own component does
        // not queue a second Start.
        c->started_ = true;
        if (c->type_->start) c->type_->start(*c);
    }
    startQueue_.clear();
}

void Runtime::RunHooks(HookList list) {
    // Indexing, not iterators: a hook may add components (the list grows; new ones have not
    // started and are skipped) or destroy them (their entries are cleared, not removed).
    std::vector<HookEntry>& entries = hooks_[list];
    for (size_t i = 0; i < entries.size(); ++i) {
        // Copied, not referenced: the call may add a component, and the growing vector would leave
        // a reference dangling.
        const HookEntry entry = entries[i];
        if (entry.component && entry.component->live_ && entry.component->started_) {
            entry.call(*entry.component);
        }
    }
}

// Squeezes out the entries that ReleaseComponent cleared, keeping the others in order. It moves
// entries, so it must not run while RunHooks is walking a list.
void Runtime::CompactHookLists() {
    if (!hooksDirty_) return;
    hooksDirty_ = false;
    for (int list = 0; list < kHookListCount; ++list) {
        std::vector<HookEntry>& entries = hooks_[list];
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!entries[i].component) continue;
            // The component is told its new place, because ReleaseComponent clears entries by that
            // index. With A, an empty entry and C, C moves from slot 2 to slot 1.
            entries[i].component->hookSlot_[list] = static_cast<uint32_t>(kept);
            entries[kept++] = entries[i];
        }
        entries.resize(kept);
    }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle.

void Runtime::Register(Component& component) {
    // The handle comes first, so that a Ref to the component resolves even when it belongs to a
    // template.
    component.handle_ = handles_.Allocate(&component);
    component.table_ = &handles_;
    if (component.gameObject_->isTemplate_) return;  // templates never run
    const ComponentType& type = *component.type_;
    // The order must match the HookList values: the loop index picks both the function here and
    // the list it is filed under.
    void (*calls[kHookListCount])(Component&) = {type.fixedUpdate, type.update, type.lateUpdate};
    for (int list = 0; list < kHookListCount; ++list) {
        // A type without this hook takes no entry, so RunHooks spends nothing on it and
        // ReleaseComponent finds no slot to clear.
        if (!calls[list]) continue;
        component.hookSlot_[list] = static_cast<uint32_t>(hooks_[list].size());
        hooks_[list].push_back({&component, calls[list]});
    }
}

// Called whenever a component turns live, not just the first time: OnEnable runs on each call,
// while started_ and queuedForStart_ keep Start to one.
void Runtime::OnBecameLive(Component& component) {
    component.live_ = true;
    if (component.type_->onEnable) component.type_->onEnable(component);
    // live_ is read again because OnEnable may have disabled the component; it is then left out of
    // the queue until it next turns live.
    if (!component.started_ && !component.queuedForStart_ && component.live_) {
        component.queuedForStart_ = true;
        startQueue_.emplace_back(&component);
    }
}

void Runtime::OnBecameDead(Component& component) {
    // Cleared before the hook, so OnDisable already sees the component as dead and RunHooks passes
    // over it from here on.
    component.live_ = false;
    if (component.type_->onDisable) component.type_->onDisable(component);
}

void Runtime::AwakeObject(GameObject& object) {
    // Each component gets Awake then OnEnable before the next; a hook may deactivate the
    // object, which stops the rest.
    for (size_t i = 0; i < object.components_.size() && object.activeInHierarchy_; ++i) {
        Component& c = *object.components_[i];
        if (c.destroyRequested_) continue;
        // Awake runs once, and the flag is set before the call so that a nested pass over the
        // object does not repeat it. When an object is switched on again, only OnEnable follows.
        if (!c.awoken_) {
            c.awoken_ = true;
            if (c.type_->awake) c.type_->awake(c);
        }
        // Everything is checked again after Awake, which may have disabled the component,
        // deactivated or destroyed the object, or already made the component live; in that last
        // case a second OnEnable would be wrong.
        if (c.enabled_ && !c.live_ && object.activeInHierarchy_ && !c.destroyRequested_)
            OnBecameLive(c);
    }
}

// Batches nest, and each BeginBatch needs its EndBatch: objects made at any depth wait until the
// outermost one closes.
void Runtime::BeginBatch() {
    ++batchDepth_;
}

void Runtime::EndBatch() {
    if (--batchDepth_ > 0) return;
    // The last batch's emptied list is used again (a batch opened by an Awake below finds none
    // and grows its own), so that a clone or a pooled instance given out allocates no list.
    std::vector<GameObject*> created = std::move(spareBatchObjects_);
    created.clear();
    // Swapping empties the member list before any Awake runs. An Awake that instantiates opens a
    // batch of its own and fills the member, without disturbing the list being walked here.
    created.swap(batchObjects_);
    // Cleared for the whole batch before the first Awake, so that no Awake meets an object of this
    // batch still marked as deferred.
    for (GameObject* object : created) object->awakeDeferred_ = false;
    for (GameObject* object : created) {
        // Objects are awakened in creation order; a parent's Awake may have destroyed or
        // deactivated a child.
        if (object->activeInHierarchy_ && !object->destroyRequested_) AwakeObject(*object);
    }
    created.clear();
    spareBatchObjects_ = std::move(created);
}

// ---------------------------------------------------------------------------------------------
// Objects.

GameObject& Runtime::NewObject(std::string name) {
    auto object = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& created = *object;
    created.handle_ = handles_.Allocate(&created);
    created.table_ = &handles_;
    // Serials start at 1 and rise with each object made here; templates get none.
    created.creationSerial_ = ++objectsMade_;
    // Inside a batch the object is only listed, and EndBatch awakens it if it is active by then.
    if (batchDepth_ > 0) {
        created.awakeDeferred_ = true;
        batchObjects_.push_back(&created);
    }
    objects_.push_back(std::move(object));
    return created;
}

GameObject& Runtime::CreateObject(std::string name) {
    GameObject& created = NewObject(std::move(name));
    // Done only now that the object has its handle and its place in objects_, because becoming
    // active can lead to hooks that look for it.
    created.RefreshActive();
    return created;
}

// A template goes into templates_ and not objects_, so the lookups and the scene unload never come
// across it. Its handle is a real one, which lets a Ref name it, but it joins no batch and its
// active state is not refreshed.
GameObject& Runtime::CreateTemplateObject(std::string name) {
    auto object = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& created = *object;
    created.handle_ = handles_.Allocate(&created);
    created.table_ = &handles_;
    created.isTemplate_ = true;
    created.kept_ = true;
    templates_.push_back(std::move(object));
    return created;
}

namespace {

// Copies described fields and points references into the original's hierarchy at the copy.
// The originals and their copies, and the copied components, go to lists the runtime keeps
// from call to call, so that copying a template (a shot's effect, a traffic car) makes no lists
// of its own.
class Cloner {
public:
    Cloner(Runtime& runtime, std::vector<std::pair<const Object*, Object*>>& copies,
           std::vector<Component*>& clonedComponents, bool asTemplate = false)
        : runtime_(runtime),
          map_(copies),
          clonedComponents_(clonedComponents),
          asTemplate_(asTemplate) {
        // The borrowed lists may still hold the entries of an earlier copy; only their capacity is
        // wanted.
        map_.clear();
        clonedComponents_.clear();
    }

    GameObject& Clone(const GameObject& original, Transform* parent);
    // Call it once, after the whole hierarchy is cloned: a field may refer to an object that is
    // copied later than its owner.
    void RemapReferences();

private:
    void RemapValue(const FieldType& type, void* value);

    Runtime& runtime_;
    std::vector<std::pair<const Object*, Object*>>& map_;  // by original, once sorted
    std::vector<Component*>& clonedComponents_;
    bool asTemplate_;  // the copy is a template of its own (kept, never active)
};

GameObject& Cloner::Clone(const GameObject& original, Transform* parent) {
    GameObject& copy = asTemplate_ ? runtime_.CreateTemplateObject(original.name)
                                   : runtime_.CreateObject(original.name);
    copy.tag = original.tag;
    copy.layer = original.layer;
    // Both objects and components are recorded, since a field can refer to either.
    map_.emplace_back(&original, &copy);
    if (parent) copy.transform().SetParent(parent, false);
    const Transform& from = original.transform();
    // Local values are set after parenting, so the copy stands to its own parent as the original
    // does to its parent.
    copy.transform().SetLocalPosition(from.localPosition());
    copy.transform().SetLocalRotation(from.localRotation());
    copy.transform().SetLocalScale(from.localScale());
    copy.SetActive(original.activeSelf());
    for (const auto& component : original.components()) {
        // MakePoolInstance, MatchesTemplate and PoolableHierarchy skip components by this same
        // test. They pair copies with originals by position, so a change here must be made there
        // too.
        if (component->destroyRequested() || !component->type().create) continue;
        Component& cloned = copy.AddComponent(component->type());
        for (const FieldInfo& field : component->type().fields) {
            // Copied references still name the original's objects at this point; RemapReferences
            // redirects them later.
            field.type->copy(field.address(cloned), field.address(*component));
        }
        cloned.SetEnabled(component->enabled());
        map_.emplace_back(component.get(), &cloned);
        clonedComponents_.push_back(&cloned);
    }
    for (const Transform* child : from.children()) {
        // Parents are made before their children, which gives the creation order in which EndBatch
        // awakens them.
        if (!child->gameObject().destroyRequested()) Clone(child->gameObject(), &copy.transform());
    }
    return copy;
}

// Points a reference (or each of an array of them) at the copy of its target when `map`, sorted
// by original, lists one.
void RemapRefs(const std::vector<std::pair<const Object*, Object*>>& map, const FieldType& type,
               void* value) {
    if (type.kind == FieldKind::ObjectRef || type.kind == FieldKind::ComponentRef) {
        auto& ref = *static_cast<RefBase*>(value);
        // An empty reference, or one whose target is gone, gives null here. No entry has a null
        // key, so such a reference is left as it is.
        const Object* original = ref.GetObject();
        auto it = std::lower_bound(map.begin(), map.end(), original,
                                   [](const auto& entry, const Object* key) {
                                       // Must be the same ordering as the sort in RemapReferences.
                                       // std::less orders even unrelated pointers, which plain <
                                       // does not promise.
                                       return std::less<const Object*>()(entry.first, key);
                                   });
        // Only targets inside the copied hierarchy are listed. A reference to the original's own
        // child turns to the copy's child, while one to some other object in the scene stays
        // shared by both. The new reference takes the handle that the copy has now.
        if (it != map.end() && it->first == original) ref = RefBase(it->second);
    } else if (type.kind == FieldKind::Array && (type.element->kind == FieldKind::ObjectRef ||
                                                 type.element->kind == FieldKind::ComponentRef)) {
        // Each element is handled as a single reference. Arrays of anything else never get here
        // and keep their copied values.
        const size_t count = type.arraySize(value);
        for (size_t i = 0; i < count; ++i) RemapRefs(map, *type.element, type.arrayAt(value, i));
    }
}

void Cloner::RemapValue(const FieldType& type, void* value) {
    RemapRefs(map_, type, value);
}

void Cloner::RemapReferences() {
    // Sorted once here, so that each reference is found by binary search.
    std::sort(map_.begin(), map_.end(), [](const auto& x, const auto& y) {
        return std::less<const Object*>()(x.first, y.first);
    });
    for (Component* component : clonedComponents_) {
        for (const FieldInfo& field : component->type().fields) {
            RemapValue(*field.type, field.address(*component));
        }
    }
}

}  // namespace

GameObject& Runtime::Instantiate(const GameObject& original) {
    // The batch holds back every Awake until the copy has its name, its place and its own
    // references.
    BeginBatch();
    CloneLists lists;
    std::swap(lists, cloneLists_);  // one made inside this one (none yet) gets lists of its own
    Cloner cloner(*this, lists.copies, lists.components);
    GameObject& copy = cloner.Clone(original, nullptr);
    copy.name = original.name + "(Clone)";
    // Clone copied the local values, but this copy has no parent, so the world pose is set
    // explicitly. A child at local x 2 under an unrotated, unscaled parent at x 10 gives a copy at
    // 12.
    copy.transform().SetPosition(original.transform().position());
    copy.transform().SetRotation(original.transform().rotation());
    cloner.RemapReferences();
    // The lists go back before EndBatch, so that an Awake which instantiates something can use
    // them again.
    std::swap(lists, cloneLists_);
    EndBatch();
    return copy;
}

// Needs no batch, since templates are never awakened, and uses lists of its own in place of the
// runtime's shared ones. Unlike Instantiate, it keeps the original's local position and rotation.
GameObject& Runtime::CopyAsTemplate(const GameObject& original, std::string name) {
    std::vector<std::pair<const Object*, Object*>> copies;
    std::vector<Component*> components;
    Cloner cloner(*this, copies, components, true);
    GameObject& copy = cloner.Clone(original, nullptr);
    copy.name = std::move(name);
    cloner.RemapReferences();
    return copy;
}

GameObject& Runtime::Instantiate(const GameObject& original, const Vector3& position,
                                 const Quaternion& rotation, Transform* parent) {
    BeginBatch();
    CloneLists lists;
    std::swap(lists, cloneLists_);
    Cloner cloner(*this, lists.copies, lists.components);
    GameObject& copy = cloner.Clone(original, nullptr);
    copy.name = original.name + "(Clone)";
    if (parent) copy.transform().SetParent(parent, false);
    // Set after parenting, so that joining the parent cannot shift the pose that was asked for.
    copy.transform().SetPositionAndRotation(position, rotation);
    cloner.RemapReferences();
    std::swap(lists, cloneLists_);
    EndBatch();
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Pools.

struct Runtime::Pool {
    const GameObject* original = nullptr;
    uint32_t id = 0;  // 1 + its index in pools_
    struct Instance {
        GameObject* root = nullptr;
        bool broken = false;  // an object of it was destroyed for good: never given out again
        // The template's objects and components beside the instance's, in creation order.
        std::vector<std::pair<const GameObject*, GameObject*>> objects;
        std::vector<std::pair<Component*, Component*>> components;
        // Kept for each instance because RestoreFromTemplate copies the template's references into
        // it again on every use.
        std::vector<std::pair<const Object*, Object*>> copies;  // sorted by original
    };
    std::vector<Instance> instances;
    std::vector<uint32_t> free;  // places in `instances`; the last given back goes out first
    PoolFigures figures;
};

namespace {

// Looks through the whole hierarchy and stops at the first component type that cannot be pooled,
// leaving its name in `refused` for the warning.
bool PoolableHierarchy(const GameObject& object, std::string& refused) {
    for (const auto& component : object.components()) {
        if (component->destroyRequested() || !component->type().create) continue;
        if (!component->type().poolable) {
            refused = component->type().name;
            return false;
        }
    }
    for (const Transform* child : object.transform().children()) {
        if (!child->gameObject().destroyRequested() &&
            !PoolableHierarchy(child->gameObject(), refused))
            return false;
    }
    return true;
}

}  // namespace

// Pools are matched by the template's address, not its name, so two templates with the same name
// have separate pools.
Runtime::Pool* Runtime::FindPool(const GameObject& original) const {
    for (const auto& pool : pools_) {
        if (pool->original == &original) return pool.get();
    }
    return nullptr;
}

bool Runtime::ReservePool(const GameObject& original, int count) {
    if (!original.isTemplate_) return false;  // a scene object may go; a template stays
    Pool* pool = FindPool(original);
    if (!pool) {
        // One component that cannot be pooled rules out the whole hierarchy. No pool is made, and
        // TakeFromPool then falls back to Instantiate.
        std::string refused;
        if (!PoolableHierarchy(original, refused)) {
            log.WarningOnce("ReservePool " + original.name,
                            fmt::format("ReservePool: '{}' has a {}, which cannot be pooled; its "
                                        "instances are made and destroyed one by one",
                                        original.name, refused));
            return false;
        }
        pools_.push_back(std::make_unique<Pool>());
        pool = pools_.back().get();
        pool->original = &original;
        // Taken after the push, so the first pool gets id 1 and 0 is left to mean an object
        // without a pool.
        pool->id = static_cast<uint32_t>(pools_.size());
    }
    // `count` is the total to reach and not a number to add: with 5 instances made, asking for 8
    // makes 3 more and asking for 3 makes none. Instances now in use are counted too.
    while (static_cast<int>(pool->instances.size()) < count) {
        MakePoolInstance(*pool);
        pool->free.push_back(static_cast<uint32_t>(pool->instances.size() - 1));
    }
    return true;
}

// Makes one instance but does not list it as free. ReservePool lists it, while TakeFromPool uses
// the new slot at once.
void Runtime::MakePoolInstance(Pool& pool) {
    // Made as Instantiate makes a copy, but inactive before anything of it wakes.
    BeginBatch();
    CloneLists lists;
    std::swap(lists, cloneLists_);
    Cloner cloner(*this, lists.copies, lists.components);
    GameObject& copy = cloner.Clone(*pool.original, nullptr);
    copy.name = pool.original->name + "(Clone)";
    // Switched off inside the batch, so EndBatch finds nothing of it active and no Awake runs
    // until it is first taken.
    copy.SetActive(false);
    cloner.RemapReferences();
    Pool::Instance instance;
    instance.root = &copy;
    // Copied after RemapReferences has sorted the list, as the binary search in RemapRefs needs
    // it; the shared lists then go back for the next clone.
    instance.copies = lists.copies;
    std::swap(lists, cloneLists_);
    // The index the instance will have after the push_back below. It is stamped on each object, so
    // that any of them can lead back to its instance.
    const uint32_t slot = static_cast<uint32_t>(pool.instances.size());
    // The template and the copy side by side, as the copy was made.
    auto pair = [&](auto&& self, const GameObject& from, GameObject& to) -> void {
        instance.objects.emplace_back(&from, &to);
        to.poolId_ = pool.id;
        to.inPool_ = true;
        to.poolSlot_ = slot;
        size_t next = 0;
        for (const auto& component : from.components()) {
            if (component->destroyRequested() || !component->type().create) continue;
            // `next` counts only the components that Clone copied: if the template's second one
            // was skipped, its third is paired with the copy's second.
            instance.components.emplace_back(component.get(), to.components_[next++].get());
        }
        size_t nextChild = 0;
        for (const Transform* child : from.transform().children()) {
            if (child->gameObject().destroyRequested()) continue;
            self(self, child->gameObject(), to.transform().children()[nextChild++]->gameObject());
        }
    };
    pair(pair, *pool.original, copy);
    pool.instances.push_back(std::move(instance));
    ++pool.figures.instances;
    EndBatch();
}

// Compares structure, not values: the same component types in the same order, and the same
// children below. Changed fields do not matter, because RestoreFromTemplate writes them again, but
// it cannot add or remove parts.
bool Runtime::MatchesTemplate(const GameObject& object, const GameObject& original) const {
    size_t next = 0;
    for (const auto& component : original.components()) {
        if (component->destroyRequested() || !component->type().create) continue;
        if (next >= object.components_.size()) return false;
        const Component& mine = *object.components_[next++];
        // A component waiting to be destroyed counts as already missing.
        if (mine.type_ != &component->type() || mine.destroyRequested_) return false;
    }
    // Anything left over was added to the instance after it was made.
    if (next != object.components_.size()) return false;
    const auto& children = object.transform().children();
    size_t nextChild = 0;
    for (const Transform* child : original.transform().children()) {
        if (child->gameObject().destroyRequested()) continue;
        if (nextChild >= children.size()) return false;
        if (!MatchesTemplate(children[nextChild++]->gameObject(), child->gameObject()))
            return false;
    }
    return nextChild == children.size();
}

// Handles this object alone; the callers go through the children themselves. The active flag drops
// before any OnDisable, so the hooks already see the object as inactive.
void Runtime::DisableForRemoval(GameObject& object) {
    if (object.activeInHierarchy_) {
        object.activeInHierarchy_ = false;
        for (size_t i = 0; i < object.components_.size(); ++i) {
            if (object.components_[i]->live_) OnBecameDead(*object.components_[i]);
        }
    }
    // Done for an object that was already inactive as well.
    scheduler.StopRoutinesOf(object);
}

void Runtime::CallOnDestroy(GameObject& object) {
    for (size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        // Only a component that had Awake gets OnDestroy, so one that was never active ends
        // without either.
        if (c.awoken_ && c.type_->onDestroy) c.type_->onDestroy(c);
    }
}

void Runtime::DeactivateForPool(GameObject& object) {
    // As DestroySubtree, up to the freeing: OnDisable (children after their parent), then
    // OnDestroy; then new handles, so that every Ref to the object or its components turns false.
    DisableForRemoval(object);
    for (size_t i = 0; i < object.transform().children().size(); ++i) {
        DeactivateForPool(object.transform().children()[i]->gameObject());
    }
    // Comes after the children, so for a parent P with one child C the calls run: P OnDisable, C
    // OnDisable, C OnDestroy, P OnDestroy.
    CallOnDestroy(object);
    for (auto& owned : object.components_) {
        Component& c = *owned;
        // The component is not freed here, so its routines and timed calls have to be ended by
        // hand or they would run on into the next use.
        scheduler.StopRoutines(c);
        scheduler.CancelInvoke(c);
        handles_.Release(c.handle_);
        c.handle_ = handles_.Allocate(&c);
        // With the flags cleared, the next use gets Awake, OnEnable and Start like a new
        // component. A start still queued from this use is dropped, because its old handle no
        // longer resolves. The hook list entries stay, and RunHooks skips them while live_ is
        // false.
        c.live_ = c.awoken_ = c.started_ = c.queuedForStart_ = c.destroyRequested_ = false;
    }
    handles_.Release(object.handle_);
    object.handle_ = handles_.Allocate(&object);
    object.destroyRequested_ = false;
}

// Needs an object with a pool id. Only the root of an unbroken, structurally unchanged instance
// passes; a child destroyed on its own fails the root test and is freed for good.
bool Runtime::MayReturnToPool(const GameObject& root) const {
    const Pool& pool = *pools_[root.poolId_ - 1];
    const Pool::Instance& instance = pool.instances[root.poolSlot_];
    return instance.root == &root && !instance.broken && MatchesTemplate(root, *pool.original);
}

void Runtime::ReturnToPool(GameObject& root) {
    Pool& pool = *pools_[root.poolId_ - 1];
    // Written directly, without SetActive, because DeactivateForPool calls the hooks itself.
    root.activeSelf_ = false;
    DeactivateForPool(root);
    for (const auto& [from, to] : pool.instances[root.poolSlot_].objects) to->inPool_ = true;
    // Given back last, once every OnDestroy has run, so that no hook can be handed the instance it
    // is still leaving.
    pool.free.push_back(root.poolSlot_);
    ++pool.figures.returned;
}

void Runtime::RestoreFromTemplate(Pool& pool, uint32_t slot) {
    Pool::Instance& instance = pool.instances[slot];
    for (const auto& [from, to] : instance.objects) {
        to->name = from->name;
        to->tag = from->tag;
        to->layer = from->layer;
        Transform& t = to->transform();
        t.SetLocalPosition(from->transform().localPosition());
        t.SetLocalRotation(from->transform().localRotation());
        t.SetLocalScale(from->transform().localScale());
        // Written directly so that no hook runs in the middle of the restore. The root is left
        // inactive, and TakeFromPool switches it on once everything is in place.
        if (to != instance.root) to->activeSelf_ = from->activeSelf_;
    }
    instance.root->name += "(Clone)";
    for (const auto& [from, to] : instance.components) {
        for (const FieldInfo& field : from->type().fields) {
            field.type->copy(field.address(*to), field.address(*from));
        }
        to->enabled_ = from->enabled_;
        // Runs after the described fields have the template's values again; references among them
        // still name the template's parts until the loop below.
        if (to->type_->resetForPool) to->type_->resetForPool(*to);
    }
    for (const auto& [from, to] : instance.components) {
        for (const FieldInfo& field : to->type().fields) {
            // Turns references to the template's parts into references to this instance's,
            // carrying the new handles they were given on return.
            RemapRefs(instance.copies, *field.type, field.address(*to));
        }
    }
}

GameObject& Runtime::TakeFromPool(const GameObject& original, const Vector3& position,
                                  const Quaternion& rotation) {
    Pool* pool = FindPool(original);
    // A template that was never reserved, or was refused, is copied in the ordinary way, so
    // callers need not know whether a pool exists.
    if (!pool) return Instantiate(original, position, rotation);
    uint32_t slot = UINT32_MAX;
    // Takes the most recent return first. Slots whose instance was lost are popped and not put
    // back.
    while (!pool->free.empty() && slot == UINT32_MAX) {
        const uint32_t candidate = pool->free.back();
        pool->free.pop_back();
        const Pool::Instance& instance = pool->instances[candidate];
        if (instance.root && !instance.broken) slot = candidate;
    }
    // The pool ran dry, so it grows by one instance, which stays in it from then on; madeDry
    // counts how often that happens.
    if (slot == UINT32_MAX) {
        MakePoolInstance(*pool);
        slot = static_cast<uint32_t>(pool->instances.size() - 1);
        ++pool->figures.madeDry;
    }
    ++pool->figures.taken;
    RestoreFromTemplate(*pool, slot);
    // Looked up only now, because MakePoolInstance may have grown the vector and moved its
    // elements.
    Pool::Instance& instance = pool->instances[slot];
    GameObject& root = *instance.root;
    root.transform().SetPositionAndRotation(position, rotation);
    // Awakened as a new instance is: every object active in the hierarchy first, then Awake and
    // OnEnable object by object in creation order.
    BeginBatch();
    for (const auto& [from, to] : instance.objects) {
        to->inPool_ = false;
        to->awakeDeferred_ = true;
        // Inactive objects are listed too: EndBatch has to clear their deferred flag even though
        // it does not awaken them.
        batchObjects_.push_back(to);
    }
    // Follows the template's own setting, so an inactive template gives out an inactive instance
    // that gets no Awake yet.
    root.SetActive(pool->original->activeSelf_);
    EndBatch();
    return root;
}

Runtime::PoolFigures Runtime::poolFigures(const GameObject& original) const {
    const Pool* pool = FindPool(original);
    if (!pool) return {};
    PoolFigures figures = pool->figures;
    // Counted at the time of the call, unlike the running totals beside it. A template without a
    // pool gives default figures.
    figures.free = static_cast<int>(pool->free.size());
    return figures;
}

void Runtime::Destroy(GameObject& object, float delay) {
    if (object.isTemplate_) {
        log.Error(fmt::format("Destroy: '{}' is a template and stays", object.name));
        return;
    }
    // A delayed request marks nothing yet, so until its time the object can still be found, or
    // destroyed at once by another call.
    if (delay > 0.0f) {
        scheduler.DestroyLater(object, delay);
        return;
    }
    // Makes a repeated request harmless, and also a request for a child whose parent is already
    // going. The object stays in memory, and its hooks still run while it is live, until
    // ApplyDestroys.
    if (object.destroyRequested_) return;
    MarkForDestroy(object);
    destroyQueue_.push_back(&object);
}

// Marks the children at once, so that lookups stop finding them in the same frame, but only the
// top object is queued.
void Runtime::MarkForDestroy(GameObject& object) {
    object.destroyRequested_ = true;
    for (Transform* child : object.transform().children()) MarkForDestroy(child->gameObject());
}

void Runtime::Destroy(Component& component, float delay) {
    if (delay > 0.0f) {
        scheduler.DestroyLater(component, delay);
        return;
    }
    // Marked once and queued once. The component goes on receiving its hooks until ApplyDestroys
    // takes it.
    if (component.destroyRequested_) return;
    component.destroyRequested_ = true;
    componentDestroyQueue_.push_back(&component);
}

void Runtime::DontDestroyOnLoad(GameObject& object) {
    // Only whole hierarchies are kept: the root of the given object.
    object.transform().root().gameObject().kept_ = true;
}

void Runtime::ApplyDestroys() {
    // OnDestroy may destroy more; keep going until the queues are empty.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        // A nested pass (an OnDestroy applying destroys) finds no spare and grows its own.
        std::vector<Component*> components = std::move(spareComponentDestroyQueue_);
        components.clear();
        // The queue is swapped out before any hook runs, so that requests made by OnDisable or
        // OnDestroy collect in the member queue for the next round of the loop.
        components.swap(componentDestroyQueue_);
        for (Component* component : components) {
            // Skip those whose object is going anyway: the object's pass handles them.
            if (!component->gameObject_->destroyRequested_) DestroyComponentNow(*component);
        }
        components.clear();
        spareComponentDestroyQueue_ = std::move(components);
        std::vector<GameObject*> roots = std::move(spareDestroyQueue_);
        roots.clear();
        roots.swap(destroyQueue_);
        bool removedObjects = false;
        for (GameObject* object : roots) {
            // A child whose parent is also queued goes with the parent.
            Transform* parent = object->transform().parent();
            // If a child is destroyed first and its parent later in the same frame, both are
            // queued; the child is skipped here and DestroySubtree reaches it through the parent.
            if (parent && parent->gameObject().destroyRequested_) continue;
            // The parent survives, so it must forget the child before the child is freed or goes
            // back to its pool.
            if (parent) std::erase(parent->children_, &object->transform());
            object->transform().parent_ = nullptr;
            object->transform().Reparented();
            // An instance that still matches its template is kept for reuse. It stays in objects_,
            // where the lookups pass over it because it is inactive.
            if (object->poolId_ && MayReturnToPool(*object)) {
                ReturnToPool(*object);
                continue;
            }
            DestroySubtree(*object);
            removedObjects = true;
        }
        roots.clear();
        spareDestroyQueue_ = std::move(roots);
        if (removedObjects) {
            // Freed only after all the roots are done: `roots` holds plain pointers, and a later
            // entry may lie inside a subtree that was just destroyed.
            std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) {
                return o->handle_.generation == 0;
            });
        }
    }
}

void Runtime::DestroySubtree(GameObject& object) {
    // Disable first (children after their parent), then OnDestroy, then free.
    if (object.poolId_) {
        // A pooled instance destroyed for good (changed, or going with a parent) never returns.
        Pool& pool = *pools_[object.poolId_ - 1];
        Pool::Instance& instance = pool.instances[object.poolSlot_];
        // Each object of the instance passes through here, so the broken flag makes sure the
        // instance is counted as lost only once.
        if (!instance.broken) ++pool.figures.lost;
        instance.broken = true;
        // The slot outlives the object, so it must not keep a pointer to it.
        if (instance.root == &object) instance.root = nullptr;
        object.poolId_ = 0;
        object.inPool_ = false;
    }
    DisableForRemoval(object);
    for (size_t i = 0; i < object.transform().children().size(); ++i) {
        Transform* child = object.transform().children()[i];
        // Also marks a child that was attached after MarkForDestroy went through the hierarchy.
        child->gameObject().destroyRequested_ = true;
        DestroySubtree(child->gameObject());
    }
    CallOnDestroy(object);
    // All the components are released before the first is freed, so every Ref to them is already
    // empty when their destructors run.
    for (auto& component : object.components_) ReleaseComponent(*component);
    object.components_.clear();
    handles_.Release(object.handle_);
    object.handle_ = {};  // generation 0 marks it for removal from objects_
}

// The order matters: the hooks run while the component's handle still resolves, then it is
// unhooked and its handle released, and only the last line frees it.
void Runtime::DestroyComponentNow(Component& component) {
    if (component.live_) OnBecameDead(component);
    if (component.awoken_ && component.type_->onDestroy) component.type_->onDestroy(component);
    ReleaseComponent(component);
    auto& list = component.gameObject_->components_;
    std::erase_if(list, [&](const std::unique_ptr<Component>& c) { return c.get() == &component; });
}

void Runtime::ReleaseComponent(Component& component) {
    scheduler.StopRoutines(component);
    scheduler.CancelInvoke(component);
    for (int list = 0; list < kHookListCount; ++list) {
        const uint32_t slot = component.hookSlot_[list];
        if (slot != UINT32_MAX) {
            // Cleared and not erased, because RunHooks may be walking this list by index and
            // erasing would shift the slots of later components. CompactHookLists removes the gap
            // at the end of the frame.
            hooks_[list][slot].component = nullptr;
            hooksDirty_ = true;
        }
    }
    // Every Ref to the component turns empty here, while the caller still owns the memory.
    handles_.Release(component.handle_);
}

void Runtime::UnloadSceneObjects() {
    // The pools go with the scene: their instances are destroyed as its objects are.
    for (auto& object : objects_) {
        // Must come before the pools are cleared: DestroySubtree and the return to a pool use this
        // id as an index into pools_. Objects that are kept become ordinary objects without a
        // pool.
        object->poolId_ = 0;
        object->inPool_ = false;
    }
    pools_.clear();
    for (auto& object : objects_) {
        // Only roots are queued, as their children go with them. An object already marked has been
        // queued or belongs to a subtree that was.
        if (!object->kept_ && !object->transform().parent() && !object->destroyRequested_) {
            MarkForDestroy(*object);
            destroyQueue_.push_back(object.get());
        }
    }
    ApplyDestroys();
}

// ---------------------------------------------------------------------------------------------
// Lookup.

static bool Findable(const GameObject& object) {
    // Leaves out objects that are going away this frame, and pooled instances waiting to be taken,
    // which are inactive.
    return object.activeInHierarchy() && !object.destroyRequested();
}

GameObject* Runtime::Find(std::string_view nameOrPath) const {
    const size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        // "Root/Child/Grandchild" from a root ("/Root/..." too).
        std::string_view path = nameOrPath;
        // For "/Root" no slash is left after this, so the whole rest is the root's name and the
        // root itself is the answer.
        if (path.front() == '/') path.remove_prefix(1);
        const size_t first = path.find('/');
        const std::string_view rootName = path.substr(0, first);
        for (const auto& object : objects_) {
            if (object->transform().parent() || object->name != rootName || !Findable(*object))
                continue;
            if (first == std::string_view::npos) return object.get();
            Transform* found = object->transform().Find(path.substr(first + 1));
            // When this root has no such child, the search goes on, since another root may have
            // the same name.
            if (found && Findable(found->gameObject())) return &found->gameObject();
        }
        return nullptr;
    }
    for (const auto& object : objects_) {
        // A name without a slash matches at any depth. New objects are added at the end of
        // objects_, so the oldest match wins.
        if (object->name == nameOrPath && Findable(*object)) return object.get();
    }
    return nullptr;
}

GameObject* Runtime::FindWithTag(std::string_view tag) const {
    for (const auto& object : objects_) {
        if (object->tag == tag && Findable(*object)) return object.get();
    }
    return nullptr;
}

// Gives all the matches, oldest first, or an empty list when there are none.
std::vector<GameObject*> Runtime::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> found;
    for (const auto& object : objects_) {
        if (object->tag == tag && Findable(*object)) found.push_back(object.get());
    }
    return found;
}

}  // namespace engine
