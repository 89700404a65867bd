#include "app/frame_times.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// The load frame of each scene and its first second are left out; what is left is summed up
// with the frames over 33 ms counted.
TEST(FrameTimes, LeavesOutEachLoadAndItsFirstSecond) {
    FrameTimes times;
    times.Add(400.0, "Title", 0.0);  // the title's load
    times.Add(90.0, "Title", 0.5);   // settling
    times.Add(10.0, "Title", 1.0);
    times.Add(12.0, "Title", 1.5);
    times.Add(300.0, "City", 2.0);  // the city's load, then its first second
    times.Add(50.0, "City", 2.9);
    times.Add(40.0, "City", 3.0);
    times.Add(14.0, "City", 3.5);
    EXPECT_EQ(times.count(), 4u);
    EXPECT_EQ(times.Summary(),
              "frames: 4 drawn after loading, median 14.0 ms (71 fps), 99th percentile 40.0 ms, "
              "longest 40.0 ms, 1 over 33 ms");
    EXPECT_EQ(FrameTimes().Summary(), "frames: none drawn after loading");
    EXPECT_EQ(FrameTimes().Details(), "");
}

// Each part is summed up on its own, and the longest frames are named slowest first with
// their parts, so a stall in the step reads apart from a slow draw.
TEST(FrameTimes, SplitsThePartsAndNamesTheLongestFrames) {
    FrameTimes times;
    times.Add({1.0, 1.0, 1.0}, "City", 0.0, 1);  // the load
    for (int i = 0; i < 10; ++i) times.Add({1.0, 8.0, 6.0}, "City", 1.0 + i * 0.1, 100 + i);
    times.Add({30.0, 8.0, 6.0}, "City", 3.0, 200);  // a stall in the step
    times.Add({1.0, 8.0, 25.0}, "City", 3.1, 201);  // a slow present
    const std::string details = times.Details();
    EXPECT_NE(details.find("step     median 1.0 ms, 99th percentile 30.0 ms, longest 30.0 ms"),
              std::string::npos)
        << details;
    EXPECT_NE(details.find("present  median 6.0 ms, 99th percentile 25.0 ms, longest 25.0 ms"),
              std::string::npos)
        << details;
    EXPECT_NE(details.find("longest: frame 200 at 3.0 s 44.0 ms (step 30.0, draw 8.0, present "
                           "6.0); frame 201 at 3.1 s 34.0 ms (step 1.0, draw 8.0, present 25.0); "
                           "frame 100"),
              std::string::npos)
        << details;
    EXPECT_NE(times.Summary().find("2 over 33 ms"), std::string::npos);
}

}  // namespace
}  // namespace app
