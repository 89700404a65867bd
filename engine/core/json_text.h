#pragma once
// Parsing JSON from outside (content, scenarios, recordings) so that no input can raise past
// the reader: every error the parser can raise (malformed text, a number too large for a
// double, ...) comes back as the place in the text and the reason.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

struct JsonTextError {
    std::string where;   // "line 3, column 14"
    std::string reason;  // "malformed JSON: ..." or "number out of range: 1e400"
};

// [Limit: nesting <= kMaxJsonDepth] Readers walk the values they read recursively; a deeper
// text is refused rather than allowed to exhaust the stack.
inline constexpr int kMaxJsonDepth = 200;

// Parses `text` (comments allowed) into `out`. `callback` is nlohmann's parser callback, or
// null. Returns false with `error` set when the text is refused.
bool ParseJsonText(std::string_view text, nlohmann::json& out, JsonTextError& error,
                   const nlohmann::json::parser_callback_t& callback = nullptr);

}  // namespace engine
