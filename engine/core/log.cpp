/*
 * Takes log lines under one mutex and sends each to up to three places: the terminal, the log file
 * and a ring in memory that the queries read. Write and WritePieces lock and hand over to
 * WriteLocked, which calls Echo, ToFile and Keep in that order. The private helpers expect the
 * lock to be held, since std::mutex cannot be locked twice by one thread.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <ctime>
#include <system_error>

namespace engine {
namespace {

// At most this many different lines are counted at once; a further one is simply printed.
constexpr size_t kMaxRepeatsTracked = 64;

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

Log::~Log() {
    std::lock_guard lock(mutex_);
    // Prints the counts still waiting for their second to end, so the terminal streams must still
    // be open here.
    PrintRepeats(Clock::now(), true);
    if (file_) std::fclose(file_);
}

void Log::Write(LogLevel level, std::string_view text, LogSource source) {
    std::lock_guard lock(mutex_);
    WriteLocked(level, text, source);
}

void Log::WritePieces(LogLevel level, std::initializer_list<std::string_view> pieces,
                      LogSource source) {
    std::lock_guard lock(mutex_);
    // A line that goes nowhere is not joined but is still counted, as WriteLocked would do, so
    // Written stays right.
    if (capacity_ == 0 && !file_ && !ShownOnTerminal(level, source)) {
        ++written_;
        return;
    }
    joined_.clear();
    for (std::string_view piece : pieces) joined_.append(piece);
    WriteLocked(level, joined_, source);
}

void Log::WriteLocked(LogLevel level, std::string_view text, LogSource source) {
    if (ShownOnTerminal(level, source)) Echo(level, text);
    if (file_) ToFile(level, text, source);
    ++written_;
    if (capacity_ == 0) return;
    Keep(level, text, source);
}

void Log::Keep(LogLevel level, std::string_view text, LogSource source) {
    if (!textBuffer_) {
        // A capacity of 1000 takes 128,000 bytes; below 512 lines the minimum of 65,536 applies.
        textBytes_ = std::max(kLogMinTextBytes, capacity_ * kLogTextBytesPerLine);
        // Not value-initialised: the pages are touched only as lines fill them (written out
        // as make_unique_for_overwrite does, which the browser build's library lacks).
        textBuffer_ = std::unique_ptr<char[]>(new char[textBytes_]);
        kept_.resize(capacity_);
        firstKept_ = keptCount_ = 0;
        textEnd_ = 0;
    }
    const size_t length = std::min(text.size(), textBytes_ / 4);
    // A line's text never wraps around the buffer's end: it starts at the next lap instead.
    uint64_t start = textEnd_;
    // With 65,536 bytes, textEnd_ at 65,500 and a line of 100, start moves up by 36 to 65,536,
    // offset 0 of the next lap. end is then 65,636, so kept lines starting below 100 are dropped
    // before their bytes are overwritten.
    const size_t offset = start % textBytes_;
    if (offset + length > textBytes_) start += textBytes_ - offset;
    // The buffer holds the bytes from end - textBytes_ on: older lines lose theirs.
    const uint64_t end = start + length;
    // Starts only rise, so testing the oldest line is enough. It goes when the ring has no free
    // slot or the new text would reach its bytes.
    while (keptCount_ > 0 && (keptCount_ == kept_.size() || KeptAt(0).start + textBytes_ < end))
        DropOldest();
    std::copy_n(text.data(), length, textBuffer_.get() + start % textBytes_);
    kept_[(firstKept_ + keptCount_) % kept_.size()] = {start, static_cast<uint32_t>(length), level,
                                                       source};
    ++keptCount_;
    textEnd_ = end;
}

void Log::DropOldest() {
    firstKept_ = (firstKept_ + 1) % kept_.size();
    --keptCount_;
}

bool Log::ShownOnTerminal(LogLevel level, LogSource source) const {
    switch (echo_) {
        case LogEcho::Off:
            return false;
        case LogEcho::Verbose:
            return true;
        case LogEcho::Player:
            return level >= LogLevel::Warning ||
                   (level == LogLevel::Info && source == LogSource::Engine);
    }
    return false;
}

void Log::Echo(LogLevel level, std::string_view text) {
    const Clock::time_point now = Clock::now();
    // Expired entries are settled first: a line shown over a second ago is printed afresh if it
    // had no repeats, else counted into a new window.
    PrintRepeats(now, false);
    auto seen = std::find_if(repeats_.begin(), repeats_.end(),
                             [&](const Repeat& r) { return r.text == text; });
    if (seen != repeats_.end()) {
        ++seen->count;
        return;
    }
    if (repeats_.size() < kMaxRepeatsTracked)
        repeats_.push_back({std::string(text), level, now, 0});
    std::FILE* stream = level >= LogLevel::Warning ? terminalErr_ : terminalOut_;
    const char* prefix = level == LogLevel::Warning ? "warning: "
                         : level == LogLevel::Error ? "error: "
                         : level == LogLevel::Debug ? "debug: "
                                                    : "";
    std::fprintf(stream, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
    std::fflush(stream);
}

// A repeated line is counted, and its count printed once its second is over (or at the end of
// the run), so a line written every frame shows as one line a second.
void Log::PrintRepeats(Clock::time_point now, bool all) {
    const auto window = std::chrono::duration<double>(kRepeatWindowSeconds);
    // For a line written at 0, 0.5, 0.9 and 1.2 s, the first is shown, the next two are counted,
    // and the write at 1.2 s prints "(x 2 in the last second)", opens a new window and becomes its
    // first repeat.
    auto done = std::remove_if(repeats_.begin(), repeats_.end(), [&](Repeat& r) {
        if (!all && now - r.shownAt < window) return false;
        if (r.count == 0) return true;
        std::FILE* stream = r.level >= LogLevel::Warning ? terminalErr_ : terminalOut_;
        std::fprintf(stream, "%s (x %d in the last second)\n", r.text.c_str(), r.count);
        std::fflush(stream);
        r.count = 0;
        r.shownAt = now;
        return all;
    });
    repeats_.erase(done, repeats_.end());
}

// Echo settles expired windows only when another line reaches the terminal; without this call the
// count of a line that has stopped would wait for one.
void Log::FlushRepeats() {
    std::lock_guard lock(mutex_);
    PrintRepeats(Clock::now(), false);
}

void Log::SetEcho(LogEcho echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

void Log::SetTerminalStreams(std::FILE* out, std::FILE* err) {
    std::lock_guard lock(mutex_);
    terminalOut_ = out;
    terminalErr_ = err;
}

bool Log::OpenFile(const std::filesystem::path& path, std::string& error) {
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // file_size fails for a file that does not exist yet; it counts as empty, which skips the
    // rotation.
    fileBytes_ = ec ? 0 : size;
    if (fileBytes_ >= kFileRotateBytes) {
        std::filesystem::rename(path, path.string() + ".1", ec);
        fileBytes_ = 0;
    }
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) {
        error = "cannot write the log file " + path.string();
        return false;
    }
    filePath_ = path;
    const std::time_t started = std::time(nullptr);
    char stamp[32] = "";
    if (const std::tm* local = std::localtime(&started))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", local);
    const int written = std::fprintf(file_, "--- backstreets run started %s ---\n", stamp);
    if (written > 0) fileBytes_ += static_cast<uintmax_t>(written);
    for (const LogLine& line : InOrder()) ToFile(line.level, line.text, line.source);
    return true;
}

void Log::ToFile(LogLevel level, std::string_view text, LogSource source) {
    // Checked before the write, so a file can pass the limit by its last line and is rotated at
    // the next.
    if (fileBytes_ >= kFileRotateBytes) {
        std::fclose(file_);
        std::error_code ec;
        std::filesystem::rename(filePath_, filePath_.string() + ".1", ec);
        file_ = std::fopen(filePath_.c_str(), "w");
        fileBytes_ = 0;
        if (!file_) return;
    }
    const int written = std::fprintf(file_, "%-7s %s %.*s\n", LogLevelName(level),
                                     source == LogSource::Game ? "game  " : "engine",
                                     static_cast<int>(text.size()), text.data());
    if (written > 0) fileBytes_ += static_cast<uintmax_t>(written);
    // Warnings and errors leave the stream's buffer at once, so they outlast a crash of the
    // process; lower levels may still be waiting in it.
    if (level >= LogLevel::Warning) std::fflush(file_);
}

void Log::SetCapacity(size_t lines) {
    std::lock_guard lock(mutex_);
    // Copied out first, since the buffer that holds the text is released below.
    const std::vector<LogLine> ordered = InOrder();
    kept_.clear();
    kept_.shrink_to_fit();
    textBuffer_.reset();
    keptCount_ = firstKept_ = 0;
    capacity_ = lines;
    if (capacity_ == 0) return;
    // Shrinking keeps the newest: 10 kept lines and a limit of 4 start from index 6.
    const size_t from = ordered.size() > lines ? ordered.size() - lines : 0;
    for (size_t i = from; i < ordered.size(); ++i)
        Keep(ordered[i].level, ordered[i].text, ordered[i].source);
}

std::vector<LogLine> Log::InOrder() const {
    std::vector<LogLine> ordered;
    ordered.reserve(keptCount_);
    for (size_t i = 0; i < keptCount_; ++i) {
        const KeptLine& line = KeptAt(i);
        ordered.push_back({line.level, std::string(TextOf(line)), line.source});
    }
    return ordered;
}

void Log::WarningOnce(std::string_view key, std::string_view text, LogSource source) {
    {
        // The key is stored under the same lock as the search, so of two threads with one key only
        // one goes on to write. The block then ends because Write takes the lock itself.
        std::lock_guard lock(mutex_);
        if (std::find(onceKeys_.begin(), onceKeys_.end(), key) != onceKeys_.end()) return;
        onceKeys_.emplace_back(key);
    }
    Write(LogLevel::Warning, text, source);
}

std::vector<LogLine> Log::Lines() const {
    std::lock_guard lock(mutex_);
    return InOrder();
}

bool Log::Contains(std::string_view fragment) const {
    return Count(fragment) > 0;
}

// Sees only kept text, so a line that was dropped, or cut before the fragment, does not count. An
// empty fragment matches every kept line.
size_t Log::Count(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (size_t i = 0; i < keptCount_; ++i)
        if (TextOf(KeptAt(i)).find(fragment) != std::string_view::npos) ++count;
    return count;
}

uint64_t Log::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

bool Log::ContainsSince(uint64_t mark, std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    // The kept lines are the last ones written, oldest first.
    const uint64_t firstKept = written_ - keptCount_;
    // With 10 lines written and 4 kept, the oldest kept one is number 6; a mark of 8 skips numbers
    // 6 and 7.
    for (size_t i = 0; i < keptCount_; ++i) {
        if (firstKept + i < mark) continue;
        if (TextOf(KeptAt(i)).find(fragment) != std::string_view::npos) return true;
    }
    return false;
}

void Log::Clear() {
    std::lock_guard lock(mutex_);
    // written_ is left alone so that earlier marks still hold, and the keys of WarningOnce stay
    // used up.
    keptCount_ = firstKept_ = 0;
}

}  // namespace engine
