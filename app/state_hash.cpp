#include "app/state_hash.h"

#include <cstring>

#include <fmt/format.h>

#include "engine/assets/component_registry.h"
#include "engine/assets/field_values.h"
#include "engine/core/runtime.h"

namespace app {
namespace {

// FNV-1a, 64 bits: simple, stable across platforms and runs.
struct Hasher {
    uint64_t value = 14695981039346656037ull;
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }
    void Text(std::string_view text) {
        Bytes(text.data(), text.size());
        Bytes("\0", 1);
    }
    void Float(float f) {
        if (f == 0.0f) f = 0.0f;  // -0 and +0 are the same pose
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        Bytes(&bits, sizeof bits);
    }
};

}  // namespace

uint64_t StateHash(engine::Runtime& runtime) {
    Hasher h;
    for (const auto& object : runtime.objects()) {
        if (object->isTemplate() || object->destroyRequested()) continue;
        h.Text(object->name);
        h.Bytes(object->activeInHierarchy() ? "1" : "0", 1);
        const engine::Vector3 p = object->transform().position();
        const engine::Quaternion q = object->transform().rotation();
        for (float f : {p.x, p.y, p.z, q.w, q.x, q.y, q.z}) h.Float(f);
    }
    auto& registry = runtime.Get<engine::ComponentRegistry>();
    for (const engine::ComponentType* type : registry) {
        for (const engine::StaticFieldInfo& field : type->statics) {
            h.Text(type->name + "." + field.name);
            h.Text(engine::ValueToJson(runtime, *field.type, field.address(runtime)).dump());
        }
    }
    return h.value;
}

std::string FormatHash(uint64_t hash) { return fmt::format("{:016x}", hash); }

}  // namespace app
