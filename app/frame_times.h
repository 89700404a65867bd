#pragma once
// How long a window's frames took once each scene had loaded, split into the step (the bot's
// decision and the game's frame), the draw (the renderer's calls: the scene, the minimap, the
// HUD) and the present (the software rasteriser finishing its work and the copy to the
// window), with the longest frames named, so a stutter can be told from a slow average.

#include <cstdint>
#include <string>
#include <vector>

namespace app {

struct FrameParts {
    double stepMs = 0.0;     // [Units: ms] the bot and the game's step
    double drawMs = 0.0;     // [Units: ms] the renderer's calls
    double presentMs = 0.0;  // [Units: ms] the swap: the rasteriser's finish and the copy
    // [Units: ms] CPU time the main thread spent in the frame (0: not measured). On a machine
    // busy with other work it moves less than the wall-clock parts.
    double mainThreadCpuMs = 0.0;
    // [Units: ms] CPU time of every thread in the frame: the software rasteriser's too.
    double allThreadsCpuMs = 0.0;
    double totalMs() const { return stepMs + drawMs + presentMs; }
};

// CPU time of the calling thread, and of the whole program, so far (for FrameParts).
double ThreadCpuMilliseconds();
double ProcessCpuMilliseconds();

// Leaves out each scene's load and its first second, while buffers fill.
class FrameTimes {
public:
    static constexpr double kSettleSeconds = 1.0;  // [Units: s] of game time after a load
    static constexpr double kSlowFrameMs = 33.0;   // [Units: ms] a frame slower than 30 fps
    static constexpr size_t kLongestShown = 5;

    void Add(const FrameParts& parts, const std::string& scene, double gameTime, int64_t frame);
    // One frame of `milliseconds`, all of it step (a caller that does not split its frames).
    void Add(double milliseconds, const std::string& scene, double gameTime) {
        Add(FrameParts{milliseconds, 0.0, 0.0}, scene, gameTime, 0);
    }
    // "frames: N drawn after loading, median ..., 99th percentile ..., longest ..., K over 33 ms"
    std::string Summary() const;
    // Each part's median, 99th percentile and longest, and the longest frames with their parts.
    std::string Details() const;
    size_t count() const { return frames_.size(); }

    struct Frame {
        FrameParts parts;
        int64_t frame = 0;
        double gameTime = 0.0;
    };
    const std::vector<Frame>& frames() const { return frames_; }

    // The value at `fraction` of `values` in order (0.5: the median); 0 when there are none.
    static double Percentile(std::vector<double> values, double fraction);

private:
    std::vector<Frame> frames_;
    std::string scene_;
    double sceneStart_ = 0.0;
};

}  // namespace app
