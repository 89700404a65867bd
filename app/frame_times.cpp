/*
 * Collects the timings of a window's drawn frames and turns them into a one-line summary and a
 * per-part breakdown. Add filters as frames arrive, so both reports work only on frames from after
 * a scene has settled. The reports leave the stored frames in arrival order: Percentile sorts its
 * own copy of the values, and the longest frames are ranked through pointers. The two CPU clocks
 * are running totals, so a frame's cost is the difference between two readings.
 */
#include "app/frame_times.h"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

namespace app {

double ThreadCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds both become milliseconds: 2 s and 500,000,000 ns give 2500.
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double ProcessCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void FrameTimes::Add(const FrameParts& parts, const std::string& scene, double gameTime,
                     int64_t frame) {
    // scene_ starts empty, so the first named scene counts as a load too.
    if (scene != scene_) {
        scene_ = scene;
        sceneStart_ = gameTime;
        return;  // the frame that loaded the scene
    }
    // With a load at 2.0 s, a frame at 2.9 s is dropped and one at 3.0 s is kept.
    if (gameTime - sceneStart_ < kSettleSeconds) return;
    frames_.push_back({parts, frame, gameTime});
}

double FrameTimes::Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // The index is rounded down, with no interpolation: for 10, 12, 14, 40 the median is index 2
    // (14) and 0.99 gives 3.96, so index 3 (40). The clamp keeps a fraction of 1.0 on the last
    // value.
    return values[std::min(values.size() - 1,
                           static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

std::string FrameTimes::Summary() const {
    if (frames_.empty()) return "frames: none drawn after loading";
    std::vector<double> totals;
    totals.reserve(frames_.size());
    for (const Frame& f : frames_) totals.push_back(f.parts.totalMs());
    const double median = Percentile(totals, 0.5);
    const auto over =
        std::count_if(totals.begin(), totals.end(), [](double t) { return t > kSlowFrameMs; });
    // The floor under the median keeps the fps division finite when frames took no time.
    return fmt::format(
        "frames: {} drawn after loading, median {:.1f} ms ({:.0f} fps), 99th percentile {:.1f} ms, "
        "longest {:.1f} ms, {} over 33 ms",
        frames_.size(), median, 1000.0 / std::max(median, 1e-3), Percentile(totals, 0.99),
        *std::max_element(totals.begin(), totals.end()), over);
}

std::string FrameTimes::Details() const {
    if (frames_.empty()) return {};
    std::string text;
    struct Part {
        const char* name;
        double FrameParts::*field;
    };
    constexpr Part kParts[] = {{"step", &FrameParts::stepMs},
                               {"draw", &FrameParts::drawMs},
                               {"present", &FrameParts::presentMs},
                               {"main CPU", &FrameParts::mainThreadCpuMs},
                               {"all CPU", &FrameParts::allThreadsCpuMs}};
    // Zero means not measured, so one positive reading is enough to show both CPU rows.
    const bool cpuMeasured = std::any_of(frames_.begin(), frames_.end(), [](const Frame& f) {
        return f.parts.mainThreadCpuMs > 0.0;
    });
    for (const Part& part : kParts) {
        const bool cpuPart = part.field == &FrameParts::mainThreadCpuMs ||
                             part.field == &FrameParts::allThreadsCpuMs;
        if (cpuPart && !cpuMeasured) continue;
        std::vector<double> values;
        values.reserve(frames_.size());
        for (const Frame& f : frames_) values.push_back(f.parts.*part.field);
        text +=
            fmt::format("  {:<8} median {:.1f} ms, 99th percentile {:.1f} ms, longest {:.1f} ms\n",
                        part.name, Percentile(values, 0.5), Percentile(values, 0.99),
                        *std::max_element(values.begin(), values.end()));
    }
    std::vector<const Frame*> longest;
    longest.reserve(frames_.size());
    for (const Frame& f : frames_) longest.push_back(&f);
    // partial_sort's middle must not pass the end when fewer than kLongestShown frames were kept.
    const size_t shown = std::min(kLongestShown, longest.size());
    std::partial_sort(longest.begin(), longest.begin() + static_cast<std::ptrdiff_t>(shown),
                      longest.end(), [](const Frame* a, const Frame* b) {
                          // Breaking ties by frame number keeps the list the same from run to run,
                          // since partial_sort does not preserve the order of equals.
                          if (a->parts.totalMs() != b->parts.totalMs())
                              return a->parts.totalMs() > b->parts.totalMs();
                          return a->frame < b->frame;  // the earlier of equals first
                      });
    text += "  longest:";
    for (size_t i = 0; i < shown; ++i) {
        const Frame& f = *longest[i];
        text += fmt::format(
            "{} frame {} at {:.1f} s {:.1f} ms (step {:.1f}, draw {:.1f}, present {:.1f})",
            i == 0 ? "" : ";", f.frame, f.gameTime, f.parts.totalMs(), f.parts.stepMs,
            f.parts.drawMs, f.parts.presentMs);
    }
    return text + "\n";
}

}  // namespace app
