#pragma once
// The wall clock of a window's frames: the real time each frame took, on a monotonic clock,
// with a stall (a window drag, a breakpoint, a tab in the background) cut to one long frame
// so that the game never leaps.

#include <algorithm>
#include <chrono>

namespace engine {

class FrameClock {
public:
    static constexpr double kLongestFrame = 0.25;  // [Units: s]

    // Starts timing from now.
    void Start() { last_ = std::chrono::steady_clock::now(); }
    // The seconds since Start or the last Tick, at most kLongestFrame.
    double Tick() {
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return std::min(seconds, kLongestFrame);
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace engine
