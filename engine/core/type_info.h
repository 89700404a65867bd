#pragma once
// What the engine knows about a component type: its name, which lifecycle hooks it
// declares, its fields settable from scene files, its operations callable by name
// (Invoke, button bindings, scenario calls) and its class-wide Statics.
//
// Each component class describes itself once, next to the class:
//
//     static void Describe(engine::TypeInfo<GameManager>& t) {
//         t.Name("GameManager");
//         t.Field("policeSpawn", &GameManager::policeSpawn);
//         t.Operation("Pause", &GameManager::Pause);
//         t.Static("inVehicle", &GameManager::Statics::inVehicle);
//     }
//
// TypeOf<T>() builds the table on first use. It is constant data about the type, shared by
// every Runtime, never run state.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class Component;
class GameObject;
class Runtime;
class Collider;
struct Collision;

enum class FieldKind {
    Bool,
    Int,
    Float,
    String,
    Vector3,
    Color,
    Enum,
    ObjectRef,
    ComponentRef,
    Array
};

// How a value of one field type is stored and copied. Arrays carry their element's type.
struct FieldType {
    FieldKind kind = FieldKind::Int;
    // Enum: the named values.
    std::vector<std::pair<std::string, int>> enumValues;
    int (*getEnum)(const void*) = nullptr;
    void (*setEnum)(void*, int) = nullptr;
    // ComponentRef: whether a component fits the reference, and the referenced type's name.
    bool (*accepts)(const Component&) = nullptr;
    std::string (*targetName)() = nullptr;
    // Array: element type and the vector's operations.
    const FieldType* element = nullptr;
    size_t (*arraySize)(const void*) = nullptr;
    void (*arrayResize)(void*, size_t) = nullptr;
    void* (*arrayAt)(void*, size_t) = nullptr;
    // Any kind: copy a value onto another of the same type.
    void (*copy)(void* destination, const void* source) = nullptr;
};

// [Limit] What a file may give a numeric field: every number in it (each component of a
// vector or a colour, each element of an array) within [min, max], both included. Written
// beside the field in Describe, with the field's units in mind:
//     t.Field("radius", &NavMeshAgent::radius, {0.05, 5});   // [Units: m]
struct FieldRange {
    double min = 0.0;
    double max = 0.0;
};

// Every 32-bit pattern is a layer mask.
inline constexpr FieldRange kBitMaskRange{-2147483648.0, 2147483647.0};

// Colours are written 0..1 (see the scene file format); they need no declared range.
inline constexpr FieldRange kColorRange{0.0, 1.0};

struct FieldInfo {
    std::string name;
    const FieldType* type = nullptr;
    std::function<void*(Component&)> address;
    // The declared range of a numeric field; none for other fields (and for a numeric field
    // nobody has given one yet, which the content checks report).
    std::optional<FieldRange> range;
};

// Whether values of this type are, or are made of, numbers a range applies to (ints, floats,
// vectors, colours, arrays of these).
bool IsNumericField(const FieldType& type);

struct OperationInfo {
    std::string name;
    bool takesArgument = false;
    std::function<void(Component&, std::string_view)> call;
};

struct StaticFieldInfo {
    std::string name;
    const FieldType* type = nullptr;
    std::function<void*(Runtime&)> address;
};

struct ComponentType {
    std::string name;
    std::string cppName;  // for messages when a type has not described itself
    std::unique_ptr<Component> (*create)() = nullptr;  // null for abstract types

    // Lifecycle hooks, null when the type does not declare them.
    void (*awake)(Component&) = nullptr;
    void (*onEnable)(Component&) = nullptr;
    void (*start)(Component&) = nullptr;
    void (*fixedUpdate)(Component&) = nullptr;
    void (*update)(Component&) = nullptr;
    void (*lateUpdate)(Component&) = nullptr;
    void (*onDisable)(Component&) = nullptr;
    void (*onDestroy)(Component&) = nullptr;
    void (*onTriggerEnter)(Component&, Collider&) = nullptr;
    void (*onTriggerStay)(Component&, Collider&) = nullptr;
    void (*onTriggerExit)(Component&, Collider&) = nullptr;
    void (*onCollisionEnter)(Component&, Collision&) = nullptr;
    void (*onAnimatorMove)(Component&) = nullptr;
    void (*onAnimatorIK)(Component&, int) = nullptr;

    // Whether an instance of a template with this component may be kept in a pool and given
    // out again (Runtime::ReservePool): all its run state is in its described fields, which the
    // pool copies from the template again, or is put back by `resetForPool` to what a new
    // component holds before its Awake.
    bool poolable = false;
    std::function<void(Component&)> resetForPool;

    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    std::vector<StaticFieldInfo> statics;
    // Load-time checks: each returns an empty string when the component's data is sound.
    std::vector<std::function<std::string(const Component&)>> checks;
    // Load-time checks that also judge another component of the same object (the first one of
    // `sibling`'s type): the complaint points at that component's `field`.
    struct SiblingCheck {
        const ComponentType& (*sibling)();
        std::string field;
        std::function<std::string(const Component&, const Component&)> check;
    };
    std::vector<SiblingCheck> siblingChecks;
    std::vector<std::unique_ptr<FieldType>> ownedFieldTypes;

    const FieldInfo* FindField(std::string_view fieldName) const;
    const OperationInfo* FindOperation(std::string_view operationName) const;
    const StaticFieldInfo* FindStatic(std::string_view staticName) const;
};

// The type of a field, from the C++ type of the member.
template <class M>
const FieldType& FieldTypeOf();
template <class T>
class TypeInfo;
template <class T>
const ComponentType& TypeOf();

namespace detail {

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};

template <class M>
FieldType MakeFieldType() {
    FieldType type;
    type.copy = [](void* d, const void* s) { *static_cast<M*>(d) = *static_cast<const M*>(s); };
    if constexpr (std::is_same_v<M, bool>) {
        type.kind = FieldKind::Bool;
    } else if constexpr (std::is_same_v<M, int> || std::is_same_v<M, int32_t>) {
        type.kind = FieldKind::Int;
    } else if constexpr (std::is_same_v<M, float>) {
        type.kind = FieldKind::Float;
    } else if constexpr (std::is_same_v<M, std::string>) {
        type.kind = FieldKind::String;
    } else if constexpr (std::is_same_v<M, Vector3>) {
        type.kind = FieldKind::Vector3;
    } else if constexpr (std::is_same_v<M, Color>) {
        type.kind = FieldKind::Color;
    } else if constexpr (std::is_enum_v<M>) {
        type.kind = FieldKind::Enum;
        type.getEnum = [](const void* p) { return static_cast<int>(*static_cast<const M*>(p)); };
        type.setEnum = [](void* p, int v) { *static_cast<M*>(p) = static_cast<M>(v); };
    } else if constexpr (IsRef<M>::value) {
        using Target = typename IsRef<M>::Target;
        if constexpr (std::is_same_v<Target, GameObject>) {
            type.kind = FieldKind::ObjectRef;
        } else {
            type.kind = FieldKind::ComponentRef;
            type.accepts = [](const Component& c) {
                return dynamic_cast<const Target*>(&c) != nullptr;
            };
            type.targetName = []() -> std::string {
                if constexpr (requires(TypeInfo<Target> & t) { Target::Describe(t); }) {
                    return TypeOf<Target>().name;
                } else {
                    return typeid(Target).name();
                }
            };
        }
    } else if constexpr (IsVector<M>::value) {
        using Element = typename IsVector<M>::Element;
        type.kind = FieldKind::Array;
        type.element = &FieldTypeOf<Element>();
        type.arraySize = [](const void* p) { return static_cast<const M*>(p)->size(); };
        type.arrayResize = [](void* p, size_t n) { static_cast<M*>(p)->resize(n); };
        type.arrayAt = [](void* p, size_t i) -> void* { return &(*static_cast<M*>(p))[i]; };
    } else {
        static_assert(sizeof(M) == 0, "this member type cannot be a described field");
    }
    return type;
}

}  // namespace detail

template <class M>
const FieldType& FieldTypeOf() {
    static const FieldType type = detail::MakeFieldType<M>();
    return type;
}

// Builds a ComponentType from a class's Describe.
template <class T>
class TypeInfo {
public:
    explicit TypeInfo(ComponentType& type) : type_(type) {}

    TypeInfo& Name(std::string_view name) {
        type_.name = name;
        return *this;
    }

    // A field settable from files: bool, int, float, string, Vector3, Color, an enum (give
    // its names with the overload below), Ref<GameObject>, Ref<SomeComponent>, or a
    // std::vector of one of these.
    template <class M, class C>
    TypeInfo& Field(std::string_view name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        static_assert(!std::is_enum_v<M>, "give the enum's value names");
        AddField<M>(name, member, std::nullopt);
        return *this;
    }
    // A numeric field (int, float, Vector3, Color, or a std::vector of these) with the range a
    // file may give it; a value outside is refused at load.
    template <class M, class C>
    TypeInfo& Field(std::string_view name, M C::*member, FieldRange range) {
        static_assert(std::is_base_of_v<C, T>);
        static_assert(!std::is_enum_v<M>, "give the enum's value names");
        AddField<M>(name, member, range);
        return *this;
    }

    template <class E, class C>
    requires std::is_enum_v<E> TypeInfo& Field(
        std::string_view name, E C::*member,
        std::initializer_list<std::pair<const char*, E>> valueNames) {
        static_assert(std::is_base_of_v<C, T>);
        // One FieldType per field, so that each enum field keeps its own names.
        auto fieldType = std::make_unique<FieldType>(FieldTypeOf<E>());
        for (const auto& [valueName, value] : valueNames) {
            fieldType->enumValues.emplace_back(valueName, static_cast<int>(value));
        }
        type_.fields.push_back(
            {std::string(name), fieldType.get(),
             [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); },
             std::nullopt});
        type_.ownedFieldTypes.push_back(std::move(fieldType));
        return *this;
    }

    template <class C>
    TypeInfo& Operation(std::string_view name, void (C::*fn)()) {
        static_assert(std::is_base_of_v<C, T>);
        type_.operations.push_back({std::string(name), false, [fn](Component& c, std::string_view) {
                                        (static_cast<T&>(c).*fn)();
                                    }});
        return *this;
    }

    template <class C, class Arg>
    requires std::is_convertible_v<std::string_view, Arg> ||
        std::is_constructible_v<std::decay_t<Arg>, std::string_view>
            TypeInfo& Operation(std::string_view name, void (C::*fn)(Arg)) {
        static_assert(std::is_base_of_v<C, T>);
        type_.operations.push_back(
            {std::string(name), true, [fn](Component& c, std::string_view a) {
                 (static_cast<T&>(c).*fn)(std::decay_t<Arg>(a));
             }});
        return *this;
    }

    // Instances of templates with this component may be pooled: its run state is all in its
    // described fields (or rebuilt by its hooks)...
    TypeInfo& Poolable() {
        type_.poolable = true;
        return *this;
    }
    // ... or `reset` puts the rest back to what a new component holds before its Awake.
    template <class C>
    TypeInfo& Poolable(void (C::*reset)()) {
        static_assert(std::is_base_of_v<C, T>);
        type_.poolable = true;
        type_.resetForPool = [reset](Component& c) { (static_cast<T&>(c).*reset)(); };
        return *this;
    }

    // A class-wide field: a member of T::Statics, readable by name as "Type.field".
    template <class M, class S>
    TypeInfo& Static(std::string_view name, M S::*member);

    // A load-time check; return an empty string when the data is sound, else the reason.
    TypeInfo& Check(std::function<std::string(const T&)> check) {
        type_.checks.push_back([check = std::move(check)](const Component& c) {
            return check(static_cast<const T&>(c));
        });
        return *this;
    }

    // A load-time check of this component together with the first `Other` on the same
    // object (skipped when there is none); a complaint names `Other`'s `field`.
    template <class Other>
    TypeInfo& CheckSibling(std::string_view field,
                           std::function<std::string(const T&, const Other&)> check) {
        type_.siblingChecks.push_back(
            {&TypeOf<Other>, std::string(field),
             [check = std::move(check)](const Component& self, const Component& other) {
                 return check(static_cast<const T&>(self), static_cast<const Other&>(other));
             }});
        return *this;
    }

    // Takes over a described base class's fields, operations and checks.
    template <class Base>
    TypeInfo& Inherit() {
        static_assert(std::is_base_of_v<Base, T>);
        const ComponentType& base = TypeOf<Base>();
        for (const FieldInfo& field : base.fields) {
            type_.fields.push_back({field.name, field.type,
                                    [address = field.address](Component& c) { return address(c); },
                                    field.range});
        }
        type_.operations.insert(type_.operations.end(), base.operations.begin(),
                                base.operations.end());
        type_.checks.insert(type_.checks.end(), base.checks.begin(), base.checks.end());
        type_.siblingChecks.insert(type_.siblingChecks.end(), base.siblingChecks.begin(),
                                   base.siblingChecks.end());
        return *this;
    }

private:
    template <class M, class C>
    void AddField(std::string_view name, M C::*member, std::optional<FieldRange> range) {
        const FieldType& type = FieldTypeOf<M>();
        const FieldType* element = &type;
        while (element->kind == FieldKind::Array) element = element->element;
        if (!range && element->kind == FieldKind::Color) range = kColorRange;
        type_.fields.push_back(
            {std::string(name), &type,
             [member](Component& c) -> void* { return &(static_cast<T&>(c).*member); }, range});
    }

    ComponentType& type_;
};

}  // namespace engine
