#include "engine/assets/content_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace engine::assets_detail {

std::string LoadError::Message() const { return fmt::format("{}: {}: {}", file, path.empty() ? "/" : path, reason); }

std::string ReadContentFile(const std::filesystem::path& path) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        throw LoadError{path.string(), "", "no such file"};
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
        throw LoadError{path.string(), "", fmt::format("cannot read the file: {}", std::strerror(errno))};
    }
    return std::move(text).str();
}

nlohmann::json ParseContentJson(const std::string& file, std::string_view text) {
    try {
        return nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/true,
                                     /*ignore_comments=*/true);
    } catch (const nlohmann::json::parse_error& error) {
        // `byte` counts from 1 and names the last character read.
        const size_t offset = std::min<size_t>(error.byte > 0 ? error.byte - 1 : 0, text.size());
        const std::string_view before = text.substr(0, offset);
        const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
        const size_t lastNewline = before.rfind('\n');
        const size_t column = lastNewline == std::string_view::npos ? offset + 1 : offset - lastNewline;
        std::string reason = error.what();
        if (const size_t at = reason.find("parse error"); at != std::string::npos) {
            if (const size_t colon = reason.find(": ", at); colon != std::string::npos) reason = reason.substr(colon + 2);
        }
        throw LoadError{file, fmt::format("line {}, column {}", line, column), "malformed JSON: " + reason};
    }
}

bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
               c == '-' || c == '.';
    });
}

}  // namespace engine::assets_detail
