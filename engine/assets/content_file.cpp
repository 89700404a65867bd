/*
 * Reads a content file and parses it as JSON, turning each failure into a LoadError that holds the
 * file, the place and the reason. A loader calls ReadContentFile, then hands the text to
 * ParseContentJson, and catches LoadError once around both. During the parse a watcher follows the
 * events to find repeated keys, since the finished document no longer shows them. IsPlainName
 * stands apart and decides which names content may use.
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

// An empty path means the whole document and prints as "/". For malformed text the path holds a
// line and column instead.
std::string LoadError::Message() const {
    return fmt::format("{}: {}: {}", file, path.empty() ? "/" : path, reason);
}

std::string ReadContentFile(const std::filesystem::path& path) {
    std::error_code code;
    // The error_code overload does not throw, so a path that cannot be examined is reported like a
    // missing file, and so is a directory.
    if (!std::filesystem::is_regular_file(path, code)) {
        throw LoadError{path.string(), "", "no such file"};
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
        throw LoadError{path.string(), "",
                        fmt::format("cannot read the file: {}", std::strerror(errno))};
    }
    return std::move(text).str();
}

namespace {

// Watches the parse for a key written twice in one object, which JSON would otherwise
// settle silently by keeping the last value.
class DuplicateKeyWatch {
public:
    // Returns true for every event, because false would tell the parser to drop that value from
    // the document.
    bool OnEvent(nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                // NextSegment runs before the push, while the top frame is still the parent of the
                // value being opened.
                frames_.push_back({event == Event::array_start, NextSegment(), 0, {}});
                break;
            case Event::object_end:
            case Event::array_end:
                frames_.pop_back();
                break;
            case Event::key: {
                Frame& frame = frames_.back();
                const std::string& key = parsed.get_ref<const std::string&>();
                // Only the first repeat is kept; later ones do not overwrite its path.
                if (duplicatePath_.empty() &&
                    std::find(frame.keys.begin(), frame.keys.end(), key) != frame.keys.end()) {
                    duplicatePath_ = Path() + "/" + Escape(key);
                    duplicateKey_ = key;
                }
                frame.keys.push_back(key);
                break;
            }
            case Event::value:
                // Counts plain values only; nested objects and arrays are counted in NextSegment.
                // In [7, {}] the 7 moves the index to 1, and the object then takes segment "1".
                if (!frames_.empty() && frames_.back().isArray) ++frames_.back().nextIndex;
                break;
        }
        return true;
    }
    const std::string& duplicatePath() const { return duplicatePath_; }
    const std::string& duplicateKey() const { return duplicateKey_; }

private:
    struct Frame {
        bool isArray;
        std::string segment;  // this value's key or index in its parent
        size_t nextIndex;
        std::vector<std::string> keys;
    };
    std::string NextSegment() {
        if (frames_.empty()) return {};
        Frame& parent = frames_.back();
        if (parent.isArray) return std::to_string(parent.nextIndex++);
        // A key event comes before its value, so the last key recorded is the one this value
        // belongs to.
        return Escape(parent.keys.back());
    }
    std::string Path() const {
        std::string path;
        // Starts at 1 because frame 0 is the root, which has no segment. A repeated "name" in the
        // first scene gives "/scenes/0", to which the caller adds "/name".
        for (size_t i = 1; i < frames_.size(); ++i) path += "/" + frames_[i].segment;
        return path;
    }
    // Escapes as JSON Pointer does, so a slash inside a key is not taken for a separator: "a/b"
    // becomes "a~1b".
    static std::string Escape(const std::string& key) {
        std::string escaped;
        for (const char c : key)
            escaped += c == '~'   ? std::string("~0")
                       : c == '/' ? std::string("~1")
                                  : std::string(1, c);
        return escaped;
    }

    std::vector<Frame> frames_;
    std::string duplicatePath_;
    std::string duplicateKey_;
};

}  // namespace

nlohmann::json ParseContentJson(const std::string& file, std::string_view text) {
    DuplicateKeyWatch watch;
    nlohmann::json root;
    JsonTextError error;
    if (!ParseJsonText(text, root, error,
                       [&watch](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
                           return watch.OnEvent(event, parsed);
                       })) {
        throw LoadError{file, error.where, error.reason};
    }
    // Checked after the parse, so a syntax error anywhere is reported ahead of a repeated key.
    if (!watch.duplicatePath().empty()) {
        throw LoadError{
            file, watch.duplicatePath(),
            fmt::format("key '{}' is written twice in one object", watch.duplicateKey())};
    }
    return root;
}

// Accepts 1 to 128 characters and no leading dot, so "a.b" passes while "..", "" and "a/b" do not.
// The ranges are spelled out so that the result does not depend on the locale.
bool IsPlainName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '_' || c == '-' || c == '.';
    });
}

}  // namespace engine::assets_detail
