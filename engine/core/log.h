#pragma once
// The runtime's log: plain text lines with a level and a source. Every line is kept in memory
// for tests and reports, and written to the log file when one is open. The terminal is for the
// player: it shows the engine's own lines, warnings and errors, and only with `verbose` the
// game's diagnostic lines and debug lines; a line repeated within a second is counted there,
// not printed again.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };
const char* LogLevelName(LogLevel level);  // "debug", "info", "warning", "error"

// Who wrote a line: the engine and the app (what a run does: a bake, a save that failed), or a
// component of the scene (the game's own diagnostic lines, "Player In Range", "Hit: ...").
enum class LogSource { Engine, Game };

// The in-memory lines' text buffer, per line of capacity and at the least.
inline constexpr size_t kLogTextBytesPerLine = 128;
inline constexpr size_t kLogMinTextBytes = 64 * 1024;

struct LogLine {
    LogLevel level;
    std::string text;
    LogSource source = LogSource::Engine;
};

// What the terminal shows.
enum class LogEcho {
    Off,      // nothing (tests, benchmarks, scenario reports)
    Player,   // the engine's info lines, warnings and errors
    Verbose,  // every line, the game's and debug lines too
};

class Log {
public:
    static constexpr uintmax_t kFileRotateBytes = 1 << 20;  // [Units: bytes] then .1 is kept
    static constexpr double kRepeatWindowSeconds = 1.0;     // [Units: s] of wall time

    ~Log();

    void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }
    template <class... Args>
    void Debugf(fmt::format_string<Args...> format, Args&&... args) {
        Debug(fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    void Infof(fmt::format_string<Args...> format, Args&&... args) {
        Info(fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    void Warningf(fmt::format_string<Args...> format, Args&&... args) {
        Warning(fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    void Errorf(fmt::format_string<Args...> format, Args&&... args) {
        Error(fmt::format(format, std::forward<Args>(args)...));
    }

    // A warning written only the first time `key` is seen in this run ("warn once").
    void WarningOnce(std::string_view key, std::string_view text,
                     LogSource source = LogSource::Engine);

    void Write(LogLevel level, std::string_view text, LogSource source = LogSource::Engine);
    // One line made of pieces, joined in a buffer the log keeps (or not at all when the line
    // goes nowhere), so that a line written every shot builds no string of its own.
    void WritePieces(LogLevel level, std::initializer_list<std::string_view> pieces,
                     LogSource source = LogSource::Engine);

    void SetEcho(LogEcho echo);
    void SetEcho(bool echo) { SetEcho(echo ? LogEcho::Player : LogEcho::Off); }
    // Prints the counts of repeated lines whose second is over; the frame loop calls it.
    void FlushRepeats();

    // Appends every line, from those already kept on, to `path`; past kFileRotateBytes the
    // file becomes `path`.1 and a new one starts. False (and `error` says why) when it cannot
    // be opened: the run goes on without a file.
    bool OpenFile(const std::filesystem::path& path, std::string& error);
    const std::filesystem::path& filePath() const { return filePath_; }

    // Keep at most this many lines in memory (oldest dropped first); 0 keeps none. The lines
    // are a ring of records over one text buffer, both taken whole at the first kept line
    // (kLogTextBytesPerLine per line, at least kLogMinTextBytes; untouched pages cost no
    // memory), so that writing a line allocates nothing, before the ring is full or after. An
    // oldest line also goes when the buffer needs its bytes (lines far longer than average),
    // and a line longer than a quarter of the buffer is kept cut to that (the file and the
    // terminal get all of it).
    void SetCapacity(size_t lines);

    std::vector<LogLine> Lines() const;
    bool Contains(std::string_view fragment) const;
    // How many lines have been written in this run (kept or not): a mark to search from.
    uint64_t Written() const;
    // Whether a line written at or after `mark` (a value of Written()) and still kept holds
    // the fragment.
    bool ContainsSince(uint64_t mark, std::string_view fragment) const;
    size_t Count(std::string_view fragment) const;
    void Clear();

    // Where the terminal lines go; standard output and error unless a test says otherwise.
    void SetTerminalStreams(std::FILE* out, std::FILE* err);

private:
    using Clock = std::chrono::steady_clock;
    struct Repeat {
        std::string text;
        LogLevel level;
        Clock::time_point shownAt;
        int count = 0;  // repeats since it was shown
    };

    // A kept line: its text is at `start` (a position that only rises, taken modulo the
    // buffer's size) in textBuffer_.
    struct KeptLine {
        uint64_t start;
        uint32_t length;
        LogLevel level;
        LogSource source;
    };

    std::vector<LogLine> InOrder() const;
    const KeptLine& KeptAt(size_t i) const { return kept_[(firstKept_ + i) % kept_.size()]; }
    std::string_view TextOf(const KeptLine& line) const {
        return {textBuffer_.get() + line.start % textBytes_, line.length};
    }
    void Keep(LogLevel level, std::string_view text, LogSource source);
    void DropOldest();
    void WriteLocked(LogLevel level, std::string_view text, LogSource source);
    bool ShownOnTerminal(LogLevel level, LogSource source) const;
    void Echo(LogLevel level, std::string_view text);
    void PrintRepeats(Clock::time_point now, bool all);
    void ToFile(LogLevel level, std::string_view text, LogSource source);

    mutable std::mutex mutex_;    // the ads SDK thread may log
    std::vector<KeptLine> kept_;  // a ring of capacity_ records once the first line is kept
    size_t firstKept_ = 0;        // the oldest kept line's record
    size_t keptCount_ = 0;
    std::unique_ptr<char[]> textBuffer_;
    size_t textBytes_ = 0;
    uint64_t textEnd_ = 0;  // where the next line's text goes (rising, like KeptLine::start)
    std::vector<std::string> onceKeys_;
    std::string joined_;  // WritePieces' line, reused
    size_t capacity_ = 100000;
    uint64_t written_ = 0;  // lines written in this run, kept or not
    LogEcho echo_ = LogEcho::Off;
    std::FILE* terminalOut_ = stdout;
    std::FILE* terminalErr_ = stderr;
    std::vector<Repeat> repeats_;  // lines shown on the terminal within the last second
    std::FILE* file_ = nullptr;
    std::filesystem::path filePath_;
    uintmax_t fileBytes_ = 0;
};

// A component's view of the log: the same lines, marked as the game's own.
class LogChannel {
public:
    LogChannel(Log& log, LogSource source) : log_(&log), source_(source) {}
    void Debug(std::string_view text) const { log_->Write(LogLevel::Debug, text, source_); }
    void Info(std::string_view text) const { log_->Write(LogLevel::Info, text, source_); }
    void Warning(std::string_view text) const { log_->Write(LogLevel::Warning, text, source_); }
    void Error(std::string_view text) const { log_->Write(LogLevel::Error, text, source_); }
    // A line of several pieces ("Hit: ", name): joined only where it is written.
    template <class... Pieces>
    requires(sizeof...(Pieces) >= 2) void Info(const Pieces&... pieces) const {
        log_->WritePieces(LogLevel::Info, {std::string_view(pieces)...}, source_);
    }
    void WarningOnce(std::string_view key, std::string_view text) const {
        log_->WarningOnce(key, text, source_);
    }
    template <class... Args>
    void Infof(fmt::format_string<Args...> format, Args&&... args) const {
        Info(fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    void Warningf(fmt::format_string<Args...> format, Args&&... args) const {
        Warning(fmt::format(format, std::forward<Args>(args)...));
    }
    Log& log() const { return *log_; }

private:
    Log* log_;
    LogSource source_;
};

}  // namespace engine
