/*
 * Reads a whole WAV file into memory and walks its chunks until it meets the sample data. The
 * format chunk must come first, as it tells how to decode the samples. The clip is written only
 * after the checks have passed, so a reported failure leaves it as it was; its name is left to the
 * caller.
 */
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "engine/audio/audio.h"

namespace engine {
namespace {

// Little-endian: 22 56 00 00 gives 0x5622, or 22050. The top byte is widened to unsigned first, so
// that shifting it cannot run into the sign bit of an int.
uint32_t U32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool LoadWav(const std::string& path, AudioClip& clip, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = fmt::format("{}: cannot be opened", path);
        return false;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    auto fail = [&](std::string_view reason) {
        error = fmt::format("{}: {}", path, reason);
        return false;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return fail("not a RIFF WAVE file");
    }
    int channels = 0, bits = 0, rate = 0;
    bool haveFormat = false;
    size_t at = 12;
    // Each turn needs a full 8-byte chunk header; fewer bytes left over at the end are ignored.
    while (at + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + at;
        const uint32_t size = U32(chunk + 4);
        // Compared by subtraction, which the loop condition keeps from going below zero; adding a
        // huge size to the offset could wrap where size_t is 32 bits.
        if (size > bytes.size() - at - 8) return fail("a chunk runs past the end of the file");
        const unsigned char* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail("the format chunk is too short");
            const uint16_t format = U16(body);
            channels = U16(body + 2);
            rate = static_cast<int>(U32(body + 4));
            bits = U16(body + 14);
            if (format != 1) return fail(fmt::format("format {} is not PCM", format));
            if (channels != 1 && channels != 2)
                return fail(fmt::format("{} channels (1 or 2 are read)", channels));
            if (bits != 8 && bits != 16)
                return fail(fmt::format("{} bits per sample (8 or 16 are read)", bits));
            // A stored rate too big for an int turns negative in the cast and is refused here as
            // well.
            if (rate < 1000 || rate > 192000)
                return fail(fmt::format("sample rate {} Hz is out of range", rate));
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return fail("the data chunk comes before the format chunk");
            const size_t frameBytes = static_cast<size_t>(channels) * (bits / 8);
            // Whole frames only: 10 bytes of 16-bit stereo hold two 4-byte frames, so 4 samples
            // are read and 2 bytes dropped.
            const size_t count = size / frameBytes * channels;
            clip.samples.resize(count);
            for (size_t i = 0; i < count; ++i) {
                // 8-bit samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and
                // 255 becomes 32512.
                clip.samples[i] = bits == 16 ? static_cast<int16_t>(U16(body + i * 2))
                                             : static_cast<int16_t>((body[i] - 128) << 8);
            }
            clip.channels = channels;
            clip.sampleRate = rate;
            return true;
        }
        // A chunk of 5 bytes moves on by 14: header, body and one pad byte. Without the pad, the
        // next header would be read one byte early.
        at += 8 + size + (size & 1);  // chunks are padded to even sizes
    }
    return fail(haveFormat ? "no data chunk" : "no format chunk");
}

}  // namespace engine
