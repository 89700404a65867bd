#include "engine/core/log.h"

#include <string>

#include <gtest/gtest.h>

namespace engine {
namespace {

std::string Texts(const Log& log) {
    std::string all;
    for (const LogLine& line : log.Lines()) all += line.text + " ";
    return all;
}

// A full log drops its oldest line for each new one and still reads in order; shrinking it
// keeps the newest lines.
TEST(LogTest, AFullLogKeepsTheNewestLinesInOrder) {
    Log log;
    log.SetCapacity(3);
    for (const char* text : {"a", "b", "c", "d", "a long line that needs its own buffer", "f"})
        log.Info(text);
    EXPECT_EQ(Texts(log), "d a long line that needs its own buffer f ");
    EXPECT_EQ(log.Count("a long line"), 1u);
    EXPECT_FALSE(log.Contains("c"));
    log.SetCapacity(2);
    EXPECT_EQ(Texts(log), "a long line that needs its own buffer f ");
    log.Info("g");
    EXPECT_EQ(Texts(log), "f g ");
    log.Clear();
    log.Info("h");
    EXPECT_EQ(Texts(log), "h ");
}

}  // namespace
}  // namespace engine
