#pragma once
// FNV-1a, 64 bits: a simple hash that gives the same value on every machine and in every
// run, for file checksums and for geometry and state fingerprints. Not for security.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace engine {

class Fnv1a {
public:
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            value_ ^= p[i];
            value_ *= 1099511628211ull;
        }
    }
    template <class T>
    requires std::is_trivially_copyable_v<T>
    void Value(const T& v) { Bytes(&v, sizeof v); }
    // Text with its end marked, so that "ab" then "c" differs from "a" then "bc".
    void Text(std::string_view text) {
        Bytes(text.data(), text.size());
        Bytes("", 1);
    }
    uint64_t value() const { return value_; }

private:
    uint64_t value_ = 14695981039346656037ull;
};

inline uint64_t Fnv1aOf(const void* data, size_t size) {
    Fnv1a hash;
    hash.Bytes(data, size);
    return hash.value();
}

}  // namespace engine
