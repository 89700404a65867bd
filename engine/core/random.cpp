/*
 * Turns one 64-bit seed into a repeatable stream: Seed fills the four state words, NextBits
 * advances them, and Value and both Range overloads map its output, so a draw through one shifts
 * what the others return next.
 */
#include "engine/core/random.h"

namespace engine {

static uint64_t SplitMix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static uint64_t RotateLeft(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

void Random::Seed(uint64_t seed) {
    seed_ = seed;
    // The local copy of the seed moves on with each word; as the mixing is one-to-one, the four
    // words differ and the state cannot be all zero.
    for (auto& word : state_) word = SplitMix64(seed);
}

uint64_t Random::NextBits() {
    // xoshiro256**
    const uint64_t result = RotateLeft(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = RotateLeft(state_[3], 45);
    return result;
}

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    // Rejection sampling keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    // With a span of 10 the top six 64-bit values are redrawn, which leaves a whole number of
    // tens.
    uint64_t bits;
    do {
        bits = NextBits();
    } while (bits >= limit);
    return static_cast<int>(min + static_cast<int64_t>(bits % span));
}

float Random::Value() {
    // 24 random bits over [0, 2^24]: both 0 and 1 are reachable.
    const uint64_t bits = NextBits() >> 40;
    return static_cast<float>(static_cast<double>(bits) / static_cast<double>((1u << 24) - 1));
}

float Random::Range(float min, float max) {
    return min + (max - min) * Value();
}

}  // namespace engine
