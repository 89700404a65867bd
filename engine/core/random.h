#pragma once
// Seeded random numbers. The same seed gives the same sequence on every machine: the
// generator and the range mappings are our own, not the standard library's distributions.

#include <cstdint>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    // The seed last given: a subsystem with a stream of its own seeds it from the run's, so
    // that it never draws from (and never shifts) the shared sequence.
    uint64_t seed() const { return seed_; }

    // Uniform integer in [min, maxExclusive); min when the range is empty.
    int Range(int min, int maxExclusive);
    // Uniform float in [min, max], both ends included.
    float Range(float min, float max);
    // Uniform float in [0, 1].
    float Value();
    uint64_t NextBits();

private:
    uint64_t state_[4];
    uint64_t seed_ = 1;
};

}  // namespace engine
