// A mutator for the harnesses that read JSON, beside libFuzzer's byte mutations: half of the
// time it parses the input and sets one of its numbers to an extreme (the float range's ends,
// denormals, 32-bit limits, huge sizes) or repeats one element of one of its arrays many times,
// so that values and sizes a file can give are tried, not only broken syntax.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/json_text.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

void Collect(nlohmann::json& value, std::vector<nlohmann::json*>& numbers,
             std::vector<nlohmann::json*>& arrays) {
    if (value.is_number()) numbers.push_back(&value);
    if (value.is_array() && !value.empty()) arrays.push_back(&value);
    if (value.is_structured()) {
        for (nlohmann::json& item : value) Collect(item, numbers, arrays);
    }
}

nlohmann::json Extreme(std::minstd_rand& random) {
    const double reals[] = {3e38, -3e38, 3.5e38, -1, 0, 1e-40, -1e-40, 1e9, 1e7, -1e7, 1e5, 0.5};
    const int64_t wholes[] = {2147483647, -2147483648LL, 2147483648LL, -1, 0, 65535, 65536};
    const size_t pick = random() % (std::size(reals) + std::size(wholes));
    if (pick < std::size(reals)) return reals[pick];
    return wholes[pick - std::size(reals)];
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    std::minstd_rand random(seed);
    if (random() % 2 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    nlohmann::json root;
    engine::JsonTextError error;
    if (!engine::ParseJsonText({reinterpret_cast<const char*>(data), size}, root, error))
        return LLVMFuzzerMutate(data, size, maxSize);
    std::vector<nlohmann::json*> numbers, arrays;
    Collect(root, numbers, arrays);
    const bool repeat = !arrays.empty() && (numbers.empty() || random() % 3 == 0);
    if (repeat) {
        nlohmann::json& array = *arrays[random() % arrays.size()];
        const nlohmann::json element = array[random() % array.size()];
        const size_t times[] = {2, 10, 100, 1000, 10000};
        for (size_t n = times[random() % std::size(times)]; n > 0; --n) array.push_back(element);
    } else if (!numbers.empty()) {
        *numbers[random() % numbers.size()] = Extreme(random);
    } else {
        return LLVMFuzzerMutate(data, size, maxSize);
    }
    const std::string text = root.dump();
    if (text.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, text.data(), text.size());
    return text.size();
}
