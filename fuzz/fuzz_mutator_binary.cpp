// A mutator for the harnesses that read binary files (navmesh tiles, the settings store),
// beside libFuzzer's byte mutations: half of the time it writes an extreme number over an
// aligned field (a float's or an int's limits, a count of 65535) or repeats a stretch of the
// input, so that counts, sizes and coordinates at their limits are tried.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    std::minstd_rand random(seed);
    if (size < 8 || random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    if (random() % 4 != 0) {
        const float reals[] = {3e38f, -3e38f, 1e7f, -1e7f, 1e-40f, -1.0f, 0.0f, 1e9f};
        const uint32_t wholes[] = {0x7fffffffu, 0x80000000u, 0xffffffffu, 0xffffu, 0x10000u, 0};
        const size_t at = (random() % (size / 4)) * 4;
        uint32_t bits = 0;
        const size_t pick = random() % (std::size(reals) + std::size(wholes));
        if (pick < std::size(reals)) {
            std::memcpy(&bits, &reals[pick], sizeof bits);
        } else {
            bits = wholes[pick - std::size(reals)];
        }
        // Sometimes only the low half: Detour keeps many counts and indices in 16 bits.
        std::memcpy(data + at, &bits, random() % 3 == 0 ? 2 : 4);
        return size;
    }
    const size_t from = random() % size;
    const size_t length = 1 + random() % std::min<size_t>(size - from, 256);
    size_t end = size;
    std::vector<uint8_t> stretch(data + from, data + from + length);
    for (int n = 1 + static_cast<int>(random() % 16); n > 0 && end + length <= maxSize; --n) {
        std::memmove(data + from + length, data + from, end - from);
        std::memcpy(data + from, stretch.data(), length);
        end += length;
    }
    return end;
}
