#pragma once
// The runtime's log: plain text lines with a level. Lines are kept for tests and reports,
// and echoed to standard output when echo is on (the game), as plain lines.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }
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
    void WarningOnce(std::string_view key, std::string_view text);

    void Write(LogLevel level, std::string_view text);

    // Echo each line to standard output (info) or standard error (warnings, errors).
    void SetEcho(bool echo) { echo_ = echo; }
    // Keep at most this many lines in memory (oldest dropped first); 0 keeps none. Once full
    // the lines are a ring: a new line takes the oldest one's place (and its text buffer), so
    // a game that logs every step costs the same after an hour as in its first minute.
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

private:
    mutable std::mutex mutex_;  // the ads SDK thread may log
    std::vector<LogLine> InOrder() const;

    std::vector<LogLine> lines_;
    size_t oldest_ = 0;  // where the oldest line is once the ring is full
    std::vector<std::string> onceKeys_;
    size_t capacity_ = 100000;
    uint64_t written_ = 0;
    bool echo_ = false;
};

}  // namespace engine
