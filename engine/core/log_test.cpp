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

// A search from a mark sees only the lines written since, in a log that has not yet filled
// and in one that has dropped lines.
TEST(LogTest, ASearchFromAMarkSeesOnlyTheLinesWrittenSince) {
    for (size_t capacity : {size_t{100}, size_t{3}}) {
        Log log;
        log.SetCapacity(capacity);
        log.Info("x before");
        const uint64_t mark = log.Written();
        EXPECT_FALSE(log.ContainsSince(mark, "x")) << capacity;
        for (const char* text : {"a", "b", "x after"}) log.Info(text);
        EXPECT_EQ(log.Written(), mark + 3);
        EXPECT_TRUE(log.ContainsSince(mark, "x after")) << capacity;
        EXPECT_FALSE(log.ContainsSince(mark, "x before")) << capacity;
        EXPECT_FALSE(log.ContainsSince(log.Written(), "x")) << capacity;
    }
}

}  // namespace
}  // namespace engine
