/*
 * Parses JSON with nlohmann's parser and turns its exceptions into a place and a reason.
 * ParseJsonText wraps the caller's callback in a depth check and sorts failures by exception type.
 * LineAndColumn converts a byte offset into a position, PlainReason strips the library's prefixes
 * from the message, and FindNumber recovers the position that an out-of-range error does not
 * carry.
 */
#include "engine/core/json_text.h"

#include <algorithm>

#include <fmt/format.h>

namespace engine {
namespace {

std::string LineAndColumn(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    const size_t lastNewline = before.rfind('\n');
    const size_t column = lastNewline == std::string_view::npos ? offset + 1 : offset - lastNewline;
    return fmt::format("line {}, column {}", line, column);
}

// nlohmann's messages start "[json.exception.parse_error.101] parse error at line 1, ...: ".
std::string PlainReason(const std::string& what) {
    std::string reason = what;
    if (const size_t bracket = reason.find("] ");
        reason.rfind("[json.exception", 0) == 0 && bracket != std::string::npos)
        reason = reason.substr(bracket + 2);
    if (const size_t at = reason.find("parse error"); at == 0) {
        if (const size_t colon = reason.find(": ", at); colon != std::string::npos)
            reason = reason.substr(colon + 2);
    }
    return reason;
}

// Thrown out of the parser callback to end the parse at once; returning false there would only
// discard the value and read on.
struct TooDeep {};

// Where `literal` stands as a number in `text`: outside strings and comments, which may
// hold the same characters. The end of the text when it is not found.
size_t FindNumber(std::string_view text, std::string_view literal) {
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            // An escaped character is skipped with its backslash, so an escaped quote does not end
            // the string.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else if (text.compare(i, literal.size(), literal) == 0) {
            return i;
        } else {
            ++i;
        }
    }
    return text.size();
}

}  // namespace

bool ParseJsonText(std::string_view text, nlohmann::json& out, JsonTextError& error,
                   const nlohmann::json::parser_callback_t& callback) {
    const nlohmann::json::parser_callback_t guarded =
        [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
            // Depth 200 passes and 201 throws, before the caller's callback sees the event.
            if (depth > kMaxJsonDepth) throw TooDeep{};
            return callback ? callback(depth, event, parsed) : true;
        };
    try {
        out = nlohmann::json::parse(text.begin(), text.end(), guarded, /*allow_exceptions=*/true,
                                    /*ignore_comments=*/true);
        return true;
    } catch (const TooDeep&) {
        error.where = "/";
        error.reason = fmt::format("nested deeper than {} levels", kMaxJsonDepth);
    } catch (const nlohmann::json::parse_error& e) {
        // `byte` counts from 1 and names the last character read.
        error.where = LineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0);
        error.reason = "malformed JSON: " + PlainReason(e.what());
    } catch (const nlohmann::json::out_of_range& e) {
        // A number too large for a double: the parser names the literal, not its place.
        std::string reason = PlainReason(e.what());
        size_t offset = 0;
        // The literal stands between the first and last single quote of the message. Without such
        // a pair the offset stays 0 and the message itself is the reason.
        if (const size_t open = reason.find('\''), close = reason.rfind('\'');
            open != std::string::npos && close > open) {
            const std::string literal = reason.substr(open + 1, close - open - 1);
            offset = FindNumber(text, literal);
            reason = "number out of range: " + literal;
        }
        error.where = LineAndColumn(text, offset);
        error.reason = reason;
    } catch (const nlohmann::json::exception& e) {
        // These exceptions carry no position, so the start of the text is given.
        error.where = LineAndColumn(text, 0);
        error.reason = "malformed JSON: " + PlainReason(e.what());
    }
    // The parse result is assigned only on success; after a failure the caller gets null, not the
    // value `out` held before.
    out = nullptr;
    return false;
}

}  // namespace engine
