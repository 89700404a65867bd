// The game's built-in sounds, made from a few oscillators so that the game needs no sound
// files. Each is deterministic: the same name gives the same samples.

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

#include "engine/audio/audio.h"

namespace engine {
namespace {

constexpr int kRate = 22050;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

class Noise {
public:
    float Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }

private:
    uint32_t state_ = 12345u;
};

void Render(AudioClip& clip, float seconds, const std::function<float(float)>& wave) {
    const int count = static_cast<int>(seconds * kRate);
    clip.sampleRate = kRate;
    clip.channels = 1;
    clip.samples.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float v = std::clamp(wave(t), -1.0f, 1.0f);
        clip.samples[static_cast<size_t>(i)] = static_cast<int16_t>(v * 32767.0f);
    }
}

float Sine(float frequency, float t) {
    return std::sin(kTwoPi * frequency * t);
}

float Triangle(float frequency, float t) {
    const float phase = frequency * t - std::floor(frequency * t);
    return 4.0f * std::abs(phase - 0.5f) - 1.0f;
}

// A note of `frequency` lasting `length`, with a short attack and a decaying tail.
float Note(float frequency, float t, float length) {
    if (t < 0.0f || t >= length) return 0.0f;
    const float envelope = std::min(1.0f, t / 0.01f) * std::exp(-3.0f * t / length);
    return envelope * Triangle(frequency, t);
}

float Midi(int note) {
    return 440.0f * std::exp2(static_cast<float>(note - 69) / 12.0f);
}

}  // namespace

bool GenerateClip(std::string_view name, AudioClip& clip) {
    if (name == "gunshot") {
        Noise noise;
        Render(clip, 0.35f, [&](float t) {
            return 0.8f * noise.Next() * std::exp(-t * 18.0f) +
                   0.6f * Sine(90.0f, t) * std::exp(-t * 25.0f);
        });
    } else if (name == "waypoint") {
        Render(clip, 0.6f, [](float t) {
            const float first = t < 0.6f ? Sine(880.0f, t) * std::exp(-t * 8.0f) : 0.0f;
            const float second =
                t >= 0.12f ? Sine(1320.0f, t) * std::exp(-(t - 0.12f) * 7.0f) : 0.0f;
            return 0.45f * (first + second);
        });
    } else if (name == "death") {
        float phase = 0.0f;
        Render(clip, 1.0f, [&](float t) {
            phase += kTwoPi * (440.0f - 330.0f * t) / kRate;  // slides down two octaves
            return 0.6f * std::sin(phase) * std::exp(-t * 2.5f);
        });
    } else if (name == "siren") {
        float phase = 0.0f;
        Render(clip, 2.0f, [&](float t) {
            phase += kTwoPi * (700.0f + 250.0f * std::sin(kTwoPi * 0.5f * t)) / kRate;
            return 0.4f * (std::sin(phase) + 0.3f * std::sin(2.0f * phase));
        });
    } else if (name == "car_horn") {
        // A car horn: two reedy tones a third apart.
        Render(clip, 0.7f, [](float t) {
            const float envelope = std::min(1.0f, t * 40.0f) * std::min(1.0f, (0.7f - t) * 20.0f);
            const float a = std::sin(kTwoPi * 415.0f * t), b = std::sin(kTwoPi * 523.0f * t);
            return 0.3f * envelope * ((a > 0.0f ? 1.0f : -1.0f) * 0.4f + a * 0.3f + b * 0.3f);
        });
    } else if (name == "city_music") {
        // Am, F, C, G: two seconds each, a bass note and a soft chord on every beat.
        static constexpr int kChords[4][3] = {
            {57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
        Render(clip, 8.0f, [](float t) {
            const int bar = static_cast<int>(t / 2.0f) % 4;
            const float beat = std::fmod(t, 0.5f);
            float v = 0.35f * Note(Midi(kChords[bar][0] - 12), std::fmod(t, 2.0f), 2.0f);
            for (int note : kChords[bar]) v += 0.12f * Note(Midi(note), beat, 0.5f);
            return v;
        });
    } else if (name == "panic_music") {
        // A fast minor figure over a pulsing bass, with a noise hat on the off-beats.
        static constexpr int kFigure[8] = {57, 60, 64, 60, 58, 62, 65, 62};
        Noise noise;
        Render(clip, 3.2f, [&](float t) {
            const float step = 0.2f;
            const int index = static_cast<int>(t / step) % 8;
            const float local = std::fmod(t, step);
            float v = 0.3f * Note(Midi(kFigure[index]), local, step);
            v += 0.35f * Note(Midi(45), std::fmod(t, 0.4f), 0.4f);
            if (index % 2 == 1) v += 0.08f * noise.Next() * std::exp(-local * 60.0f);
            return v;
        });
    } else {
        return false;
    }
    return true;
}

}  // namespace engine
