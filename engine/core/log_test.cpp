#include "engine/core/log.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Lines of every length, over many laps of the text buffer, read back whole and in order; lines
// far longer than average push out as many older ones as their text needs, and one longer than
// a quarter of the buffer is kept cut.
TEST(LogTest, TheRingOfTextKeepsTheNewestLinesWhole) {
    Log log;
    log.SetCapacity(50);
    std::vector<std::string> written;
    for (int i = 0; i < 5000; ++i) {
        written.push_back(std::to_string(i) + std::string(static_cast<size_t>(i * 37 % 300), 'x'));
        log.Info(written.back());
    }
    const std::vector<LogLine> kept = log.Lines();
    ASSERT_EQ(kept.size(), 50u);
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].text, written[4950 + i]);

    log.SetCapacity(10);  // a buffer of kLogMinTextBytes
    const std::string longLine(16000, 'y');
    for (int i = 0; i < 5; ++i) log.Info(std::to_string(i) + longLine);
    const std::vector<LogLine> longOnes = log.Lines();
    ASSERT_EQ(longOnes.size(), 4u);  // four of them fill the buffer
    for (size_t i = 0; i < longOnes.size(); ++i)
        EXPECT_EQ(longOnes[i].text, std::to_string(i + 1) + longLine);
    log.Info(std::string(kLogMinTextBytes, 'z'));
    EXPECT_EQ(log.Lines().back().text, std::string(kLogMinTextBytes / 4, 'z'));
    EXPECT_TRUE(log.ContainsSince(log.Written() - 1, "zzz"));
}

// A line of pieces reads as the pieces joined, on every way out, and in a full ring it takes
// the oldest line's place like any other; with nowhere to go it is only counted.
TEST(LogTest, ALineOfPiecesIsJoinedWhereItIsWritten) {
    Log log;
    log.SetCapacity(3);
    const std::string name = "a name long enough to need a buffer of its own";
    LogChannel game(log, LogSource::Game);
    game.Info("Hit: ", name, "Tag= ", std::string_view("Police"));
    game.Info("Hit: ", std::string_view());
    log.Info("c");
    EXPECT_EQ(Texts(log), "Hit: " + name + "Tag= Police Hit:  c ");
    game.Info("Hit: ", name);
    EXPECT_EQ(Texts(log), "Hit:  c Hit: " + name + " ");
    log.SetCapacity(0);
    const uint64_t before = log.Written();
    game.Info("Hit: ", name);
    EXPECT_EQ(log.Written(), before + 1);
    EXPECT_TRUE(log.Lines().empty());
}

// What a log printed to its terminal, read back from a temporary file.
class Terminal {
public:
    Terminal() : file_(std::tmpfile()) {}
    ~Terminal() { std::fclose(file_); }
    std::FILE* file() const { return file_; }
    std::string Text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string text;
        for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_))
            text += static_cast<char>(c);
        return text;
    }

private:
    std::FILE* file_;
};

// The player's terminal has the engine's lines, warnings and errors; the game's diagnostic
// lines and debug lines only when verbose. Every line is kept either way.
TEST(LogTest, ThePlayersTerminalLeavesOutTheGamesDiagnosticLines) {
    struct Case {
        LogEcho echo;
        std::string printed;
    };
    for (const Case& c : {Case{LogEcho::Player, "navmesh baked\nwarning: no sound\n"},
                          Case{LogEcho::Verbose,
                               "navmesh baked\nPlayer In Range\ndebug: no rewarded unit\n"
                               "warning: no sound\n"},
                          Case{LogEcho::Off, ""}}) {
        Terminal out;
        Log log;
        log.SetTerminalStreams(out.file(), out.file());
        log.SetEcho(c.echo);
        log.Info("navmesh baked");
        LogChannel(log, LogSource::Game).Info("Player In Range");
        log.Debug("no rewarded unit");
        LogChannel(log, LogSource::Game).Warning("no sound");
        EXPECT_EQ(out.Text(), c.printed);
        EXPECT_EQ(log.Lines().size(), 4u);
    }
}

// A line repeated every frame is printed once, then counted once a second.
TEST(LogTest, TheTerminalCountsARepeatedLineInsteadOfPrintingIt) {
    Terminal out;
    {
        Log log;
        log.SetTerminalStreams(out.file(), out.file());
        log.SetEcho(LogEcho::Verbose);
        for (int i = 0; i < 5; ++i) log.Info("Sight Ray Hit");
        log.Info("Police Hit");
        log.FlushRepeats();  // within the second: nothing yet
        EXPECT_EQ(out.Text(), "Sight Ray Hit\nPolice Hit\n");
        std::this_thread::sleep_for(std::chrono::duration<double>(Log::kRepeatWindowSeconds));
        log.FlushRepeats();
        EXPECT_EQ(out.Text(),
                  "Sight Ray Hit\nPolice Hit\nSight Ray Hit (x 4 in the last second)\n");
        log.Info("Sight Ray Hit");  // still counted: it kept repeating
        EXPECT_EQ(log.Count("Sight Ray Hit"), 6u);
    }
    // The run's end prints what was still being counted.
    EXPECT_EQ(out.Text(),
              "Sight Ray Hit\nPolice Hit\nSight Ray Hit (x 4 in the last second)\n"
              "Sight Ray Hit (x 1 in the last second)\n");
}

// The log file has every line, those written before it opened too, and turns over at 1 MB.
TEST(LogTest, TheLogFileKeepsEveryLineAndTurnsOver) {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "log-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::filesystem::path file = dir / "game.log";
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    {
        Log log;
        log.Info("before the file");
        std::string error;
        ASSERT_TRUE(log.OpenFile(file, error)) << error;
        LogChannel(log, LogSource::Game).Info("Player In Range");
        log.Debug("no rewarded unit");
    }
    const std::string first = read(file);
    EXPECT_NE(first.find("info    engine before the file"), std::string::npos) << first;
    EXPECT_NE(first.find("info    game   Player In Range"), std::string::npos) << first;
    EXPECT_NE(first.find("debug   engine no rewarded unit"), std::string::npos) << first;
    {
        Log log;
        log.SetCapacity(0);
        std::string error;
        ASSERT_TRUE(log.OpenFile(file, error)) << error;
        const std::string line(1000, 'x');
        for (int i = 0; i < 1100; ++i) log.Info(line);
        log.Info("the newest line");
    }
    EXPECT_NE(read(dir / "game.log.1").find("before the file"), std::string::npos);
    EXPECT_LT(std::filesystem::file_size(file), Log::kFileRotateBytes);
    EXPECT_NE(read(file).find("the newest line"), std::string::npos);
    std::string error;
    Log unwritable;
    EXPECT_FALSE(unwritable.OpenFile(dir / "no-such-folder" / "game.log", error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos);
    std::filesystem::remove_all(dir);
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
