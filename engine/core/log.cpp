#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

void Log::Write(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    if (echo_) {
        std::FILE* stream = level == LogLevel::Info ? stdout : stderr;
        const char* prefix = level == LogLevel::Info      ? ""
                             : level == LogLevel::Warning ? "warning: "
                                                          : "error: ";
        std::fprintf(stream, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
        std::fflush(stream);
    }
    ++written_;
    if (capacity_ == 0) return;
    if (lines_.size() < capacity_) {
        lines_.push_back({level, std::string(text)});
        return;
    }
    LogLine& slot = lines_[oldest_];
    slot.level = level;
    slot.text.assign(text);
    oldest_ = (oldest_ + 1) % lines_.size();
}

void Log::SetCapacity(size_t lines) {
    std::lock_guard lock(mutex_);
    lines_ = InOrder();
    oldest_ = 0;
    if (lines_.size() > lines)
        lines_.erase(lines_.begin(), lines_.end() - static_cast<std::ptrdiff_t>(lines));
    capacity_ = lines;
}

std::vector<LogLine> Log::InOrder() const {
    std::vector<LogLine> ordered;
    ordered.reserve(lines_.size());
    ordered.insert(ordered.end(), lines_.begin() + static_cast<std::ptrdiff_t>(oldest_),
                   lines_.end());
    ordered.insert(ordered.end(), lines_.begin(),
                   lines_.begin() + static_cast<std::ptrdiff_t>(oldest_));
    return ordered;
}

void Log::WarningOnce(std::string_view key, std::string_view text) {
    {
        std::lock_guard lock(mutex_);
        if (std::find(onceKeys_.begin(), onceKeys_.end(), key) != onceKeys_.end()) return;
        onceKeys_.emplace_back(key);
    }
    Warning(text);
}

std::vector<LogLine> Log::Lines() const {
    std::lock_guard lock(mutex_);
    return InOrder();
}

bool Log::Contains(std::string_view fragment) const {
    return Count(fragment) > 0;
}

size_t Log::Count(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count_if(
        lines_.begin(), lines_.end(),
        [&](const LogLine& line) { return line.text.find(fragment) != std::string::npos; }));
}

uint64_t Log::Written() const {
    std::lock_guard lock(mutex_);
    return written_;
}

bool Log::ContainsSince(uint64_t mark, std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    // The kept lines are the last ones written, oldest first from `oldest_`.
    const uint64_t firstKept = written_ - lines_.size();
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (firstKept + i < mark) continue;
        const LogLine& line = lines_[(oldest_ + i) % lines_.size()];
        if (line.text.find(fragment) != std::string::npos) return true;
    }
    return false;
}

void Log::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    oldest_ = 0;
}

}  // namespace engine
