#pragma once
// Internal to engine/assets: reading a content file and refusing it with one message.

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::assets_detail {

// A refused file: the file, where in it (a JSON path, or "line L, column C"), and why.
struct LoadError {
    std::string file;
    std::string path;
    std::string reason;
    std::string Message() const;
};

struct Doc {
    std::string file;
    nlohmann::json root;
};

// The text of a file; throws LoadError when it cannot be read.
std::string ReadContentFile(const std::filesystem::path& path);
// JSON with comments; throws LoadError with the line and column of a syntax error.
nlohmann::json ParseContentJson(const std::string& file, std::string_view text);

// Scene and template names become file names: letters, digits, ' ', '_', '-' and '.', not
// starting with '.', so that no name reaches outside the content folders.
bool IsPlainName(std::string_view name);

}  // namespace engine::assets_detail
