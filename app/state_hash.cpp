/*
 * Reduces a runtime's state to one 64-bit number, or writes the same state out as text. Both walks
 * take the objects first and the registered statics second, in the order the runtime and the
 * registry give them, so the same things in another order give another hash. A change to what one
 * walk covers belongs in the other too.
 */
#include "app/state_hash.h"

#include <cstring>

#include <fmt/format.h>

#include "engine/assets/component_registry.h"
#include "engine/assets/field_values.h"
#include "engine/core/fnv1a.h"
#include "engine/core/runtime.h"

namespace app {
namespace {

// Poses by their bits, with -0 and +0 the same pose.
void HashFloat(engine::Fnv1a& hash, float f) {
    // The test holds for -0 as well, so this turns -0 into +0; their bits differ in the sign and
    // would otherwise hash apart.
    if (f == 0.0f) f = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    hash.Value(bits);
}

}  // namespace

uint64_t StateHash(engine::Runtime& runtime) {
    engine::Fnv1a h;
    for (const auto& object : runtime.objects()) {
        // What waits in a pool is no more in the game than what was destroyed.
        if (object->isTemplate() || object->destroyRequested() || object->inPool()) continue;
        h.Text(object->name);
        h.Bytes(object->activeInHierarchy() ? "1" : "0", 1);
        const engine::Vector3 p = object->transform().position();
        const engine::Quaternion q = object->transform().rotation();
        for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z}) HashFloat(h, f);
    }
    auto& registry = runtime.Get<engine::ComponentRegistry>();
    for (const engine::ComponentType* type : registry) {
        for (const engine::StaticFieldInfo& field : type->statics) {
            h.Text(type->name + "." + field.name);
            // Hashed as JSON text, the same text StateDump prints for the static.
            h.Text(engine::ValueToJson(runtime, *field.type, field.address(runtime)).dump());
        }
    }
    return h.value();
}

std::string StateDump(engine::Runtime& runtime) {
    std::string out;
    for (const auto& object : runtime.objects()) {
        if (object->isTemplate() || object->destroyRequested() || object->inPool()) continue;
        const engine::Vector3 p = object->transform().position();
        const engine::Quaternion q = object->transform().rotation();
        // Hex floats show every bit, including the sign of -0, so two dumps can differ in a zero's
        // sign where the hashes agree.
        out += fmt::format("{} {} {:a} {:a} {:a} {:a} {:a} {:a} {:a}\n", object->name,
                           object->activeInHierarchy() ? 1 : 0, p.x, p.y, p.z, q.w, q.x, q.y, q.z);
    }
    auto& registry = runtime.Get<engine::ComponentRegistry>();
    for (const engine::ComponentType* type : registry) {
        for (const engine::StaticFieldInfo& field : type->statics) {
            out += type->name + "." + field.name + " " +
                   engine::ValueToJson(runtime, *field.type, field.address(runtime)).dump() + "\n";
        }
    }
    return out;
}

std::string FormatHash(uint64_t hash) {
    // Padded with zeros to 16 digits: 255 becomes 00000000000000ff.
    return fmt::format("{:016x}", hash);
}

}  // namespace app
