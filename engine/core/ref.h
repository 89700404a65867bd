#pragma once
// Generation-checked handles. Every GameObject and Component owns a slot in its runtime's
// HandleTable; a Ref<T> names the slot and the generation it was given. Destroying the
// target bumps the generation, so every Ref to it turns false at once, with no dangling
// pointer ("a destroyed van counts as gone").

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine {

class Object;
class GameObject;
class Component;

struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0 is never issued: a default Handle is null
    friend bool operator==(const Handle&, const Handle&) = default;
};

class HandleTable {
public:
    Handle Allocate(Object* target);
    void Release(Handle handle);
    Object* Resolve(Handle handle) const {
        if (handle.index >= slots_.size()) return nullptr;
        const Slot& slot = slots_[handle.index];
        return slot.generation == handle.generation ? slot.target : nullptr;
    }
    size_t LiveCount() const { return live_; }

private:
    struct Slot {
        Object* target = nullptr;
        uint32_t generation = 1;
        uint32_t nextFree = 0;
    };
    std::vector<Slot> slots_;
    uint32_t freeHead_ = UINT32_MAX;
    size_t live_ = 0;
};

// The common base of GameObject and Component: what a Ref needs to find it.
class Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    Handle handle() const { return handle_; }
    HandleTable* handleTable() const { return table_; }

protected:
    friend class Runtime;
    friend class GameObject;
    Handle handle_;
    HandleTable* table_ = nullptr;
};

// Untyped part of a Ref; the asset loader and the cloner work on it.
class RefBase {
public:
    RefBase() = default;
    explicit RefBase(const Object* target)
        : table_(target ? target->handleTable() : nullptr),
          handle_(target ? target->handle() : Handle{}) {}

    Object* GetObject() const { return table_ ? table_->Resolve(handle_) : nullptr; }
    explicit operator bool() const { return GetObject() != nullptr; }
    Handle handle() const { return handle_; }
    void Reset() { *this = RefBase(); }

    friend bool operator==(const RefBase& a, const RefBase& b) {
        return a.table_ == b.table_ && a.handle_ == b.handle_;
    }
    friend bool operator==(const RefBase& a, std::nullptr_t) { return !a; }

protected:
    HandleTable* table_ = nullptr;
    Handle handle_;
};

// A handle to a GameObject or a Component of type T (or one derived from it).
template <class T>
class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : RefBase(target) {}
    Ref(T& target) : RefBase(&target) {}
    template <class U>
    requires std::is_base_of_v<T, U> Ref(const Ref<U>& other) : RefBase(other) {}

    T* get() const { return static_cast<T*>(GetObject()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

    // The same target as another type: empty unless the target is a U.
    template <class U>
    Ref<U> As() const {
        return Ref<U>(dynamic_cast<U*>(GetObject()));
    }
};

}  // namespace engine
