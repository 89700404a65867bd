/*
 * Turns a content file into text and the text into JSON, reporting each refusal as a LoadError
 * that callers can print with Message. It also decides which names may become file names.
 */
#include "engine/assets/content_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "engine/core/json_text.h"

namespace engine::assets_detail {

std::string LoadError::Message() const {
    return fmt::format("{}: {}: {}", file, path.empty() ? "/" : path, reason);
}

std::string ReadContentFile(const std::filesystem::path& path) {
    std::error_code code;
    // The error_code overload reports through its result instead of throwing, so a missing path
    // ends in the LoadError below.
    if (!std::filesystem::is_regular_file(path, code)) {
        throw LoadError{path.string(), "", "no such file"};
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open sets the fail bit without end-of-file and is caught here. An empty file passes
    // and gives empty text.
    if (!in.good() && !in.eof()) {
        throw LoadError{path.string(), "",
                        fmt::format("cannot read the file: {}", std::strerror(errno))};
    }
    return std::move(text).str();
}

nlohmann::json ParseContentJson(const std::string& file, std::string_view text) {
    nlohmann::json root;
    JsonTextError error;
    // A repeated key is refused rather than letting one value silently win.
    if (!ParseJsonText(text, root, error, {.refuseDuplicateKeys = true}))
        throw LoadError{file, error.where, error.reason};
    return root;
}

bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '_' || c == '-' || c == '.';
    });
}

}  // namespace engine::assets_detail
