#pragma once
// Parsing JSON from outside (content, scenarios, recordings) so that no input can raise past
// the reader: every error the parser can raise (malformed text, a number too large for a
// double, ...) comes back as the place in the text and the reason.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

struct JsonTextError {
    std::string where;   // "line 3, column 14", or a JSON path ("/objects/2/id")
    std::string reason;  // "malformed JSON: ..." or "number out of range: 1e400"
};

// [Limit: nesting <= kMaxJsonDepth] Readers walk the values they read recursively; a deeper
// text is refused rather than allowed to exhaust the stack.
inline constexpr int kMaxJsonDepth = 200;

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or points past U+10FFFF).
bool IsValidUtf8(std::string_view text);
// `text` as a message may show it: unchanged when it is UTF-8, else its bytes from 0x80 on
// written as \xNN (JSON reports, the log and terminals take only UTF-8).
std::string PrintableText(std::string_view text);

// A key as one segment of a JSON path (RFC 6901): "~" as "~0" and "/" as "~1".
std::string JsonPathSegment(std::string_view key);

struct JsonTextOptions {
    // A key written twice in one object is refused (its JSON path in `where`) instead of being
    // settled silently by keeping the last value.
    bool refuseDuplicateKeys = false;
};

// Parses `text` (comments allowed) into `out`, in time linear in the text's size. Returns false
// with `error` set when the text is refused.
bool ParseJsonText(std::string_view text, nlohmann::json& out, JsonTextError& error,
                   const JsonTextOptions& options = {});

}  // namespace engine
