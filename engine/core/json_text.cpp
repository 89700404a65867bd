/*
 * Parses JSON text, with comments allowed, into an nlohmann value and turns each failure it
 * catches into a place and a plain reason. ParseJsonText runs the parser over a GuardedSax, which
 * checks each event and then hands it to nlohmann's own document builder. The guard stops a parse
 * by throwing its own small types, while syntax and number errors arrive as nlohmann exceptions;
 * the handlers in ParseJsonText translate both kinds. The place is a slash-separated path for a
 * repeated key, and a line and column for errors in the text itself. The UTF-8 helpers keep
 * malformed input bytes out of the messages.
 */
#include "engine/core/json_text.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

namespace engine {
namespace {

std::string LineAndColumn(std::string_view text, size_t offset) {
    // An error at the end of input can lie past the last byte; clamping puts it just after the
    // text.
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
    // The parser's own position goes too, since the caller reports one in error.where.
    if (const size_t at = reason.find("parse error"); at == 0) {
        if (const size_t colon = reason.find(": ", at); colon != std::string::npos)
            reason = reason.substr(colon + 2);
    }
    return reason;
}

struct TooDeep {};
// Carries the full escaped path, the repeated key included, and the key as it was written.
struct DuplicateKey {
    std::string path;
    std::string key;
};

// Builds the document as nlohmann's own parser does, and watches the nesting depth and, when
// asked, keys written twice. (nlohmann's parser callback would do the same, but its parser
// walks the whole enclosing array at the end of every object, which makes an array of n
// objects cost n squared.)
class GuardedSax {
public:
    using Json = nlohmann::json;
    GuardedSax(Json& root, bool refuseDuplicateKeys)
        : dom_(root, /*allow_exceptions=*/true), refuseDuplicateKeys_(refuseDuplicateKeys) {}

    // The comma operator makes Value() count the element before the builder receives it; the other
    // scalar events do the same.
    bool null() { return Value(), dom_.null(); }
    bool boolean(bool v) { return Value(), dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return Value(), dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return Value(), dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) {
        return Value(), dom_.number_float(v, s);
    }
    bool string(Json::string_t& v) { return Value(), dom_.string(v); }
    bool binary(Json::binary_t& v) { return Value(), dom_.binary(v); }
    bool start_object(std::size_t n) {
        Open(false);
        return dom_.start_object(n);
    }
    bool key(Json::string_t& k) {
        if (refuseDuplicateKeys_) {
            Frame& frame = frames_.back();
            // Runs before the builder sees the key, which would otherwise merge the two entries
            // silently. A key event comes only inside an object, so start_object has already
            // pushed the frame used here.
            if (!frame.keys.insert(k).second)
                throw DuplicateKey{Path() + "/" + JsonPathSegment(k), k};
            // Open() reads this to name a container that is the key's value.
            frame.lastKey = k;
        }
        return dom_.key(k);
    }
    bool end_object() {
        frames_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t n) {
        Open(true);
        return dom_.start_array(n);
    }
    bool end_array() {
        frames_.pop_back();
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
        // The builder was constructed to throw, so the error leaves here as an exception of its
        // own type, and ParseJsonText needs no result from sax_parse.
        return dom_.parse_error(position, token, e);
    }

private:
    // One open object or array. Frames are pushed even without the duplicate watch, because their
    // number is the nesting depth.
    struct Frame {
        bool isArray;
        std::string segment;  // this value's key or index in its parent (duplicate watch only)
        size_t nextIndex = 0;
        std::string lastKey;
        std::unordered_set<std::string> keys;
    };
    // Counts a scalar array element, so that a container after it gets the right index. In [1, {}]
    // the 1 raises nextIndex to 1, and Open() then names the object "1" and moves on to 2.
    void Value() {
        if (refuseDuplicateKeys_ && !frames_.empty() && frames_.back().isArray)
            ++frames_.back().nextIndex;
    }
    void Open(bool isArray) {
        // The callback parser counted the outermost value as depth 0.
        if (frames_.size() > static_cast<size_t>(kMaxJsonDepth)) throw TooDeep{};
        std::string segment;
        if (refuseDuplicateKeys_ && !frames_.empty()) {
            Frame& parent = frames_.back();
            segment = parent.isArray ? std::to_string(parent.nextIndex++)
                                     : JsonPathSegment(parent.lastKey);
        }
        frames_.push_back({isArray, std::move(segment), 0, {}, {}});
    }
    // Starts at 1 because the outermost value has no segment. In {"a":[{"b":1,"b":2}]} the frames
    // give "/a/0", to which key() adds "/b".
    std::string Path() const {
        std::string path;
        for (size_t i = 1; i < frames_.size(); ++i) path += "/" + frames_[i].segment;
        return path;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    bool refuseDuplicateKeys_;
    std::vector<Frame> frames_;
};

// Where `literal` stands as a number in `text`: outside strings and comments, which may
// hold the same characters. The end of the text when it is not found.
size_t FindNumber(std::string_view text, std::string_view literal) {
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            // A backslash skips the character after it, so an escaped quote does not end the
            // string.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else if (text.compare(i, literal.size(), literal) == 0) {
            // For {"1e999": 1e999} the quoted key is stepped over and the result is 10, the offset
            // of the value.
            return i;
        } else {
            ++i;
        }
    }
    return text.size();
}

}  // namespace

// Escapes as JSON Pointer does, so a slash within a key cannot pass for a separator: "a/b" becomes
// "a~1b". The tilde is escaped as well, to keep the result unambiguous.
std::string JsonPathSegment(std::string_view key) {
    std::string escaped;
    for (const char c : key) {
        if (c == '~') {
            escaped += "~0";
        } else if (c == '/') {
            escaped += "~1";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        uint32_t point = c;
        if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            point = c & 0x07u;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            point = c & 0x0fu;
        } else if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
            point = c & 0x1fu;
        } else if (c >= 0x80) {
            // Continuation bytes cannot start a character, 0xc0 and 0xc1 could only start overlong
            // forms, and 0xf5 upwards would exceed U+10FFFF. That is why the overlong test below
            // needs no two-byte case.
            return false;
        }
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            // Each continuation byte adds six bits: 0xc3 0xa9 gives (0x03 << 6) | 0x29 = 0xe9.
            point = (point << 6) | (next & 0x3fu);
        }
        // Overlong forms, UTF-16 surrogates and points beyond U+10FFFF are not UTF-8.
        if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) ||
            (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff)
            return false;
        i += length;
    }
    return true;
}

// Valid text comes back unchanged. Otherwise every byte from 0x80 up is written as an escape such
// as \xff, even those belonging to well-formed characters.
std::string PrintableText(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            shown += c;
        } else {
            shown += fmt::format("\\x{:02x}", byte);
        }
    }
    return shown;
}

bool ParseJsonText(std::string_view text, nlohmann::json& out, JsonTextError& error,
                   const JsonTextOptions& options) {
    try {
        // Built apart from `out`, which therefore never holds a half-read document.
        nlohmann::json parsed;
        GuardedSax sax(parsed, options.refuseDuplicateKeys);
        nlohmann::json::sax_parse(text.begin(), text.end(), &sax,
                                  nlohmann::json::input_format_t::json, /*strict=*/true,
                                  /*ignore_comments=*/true);
        out = std::move(parsed);
        return true;
    } catch (const DuplicateKey& duplicate) {
        error.where = duplicate.path;
        error.reason = fmt::format("key '{}' is written twice in one object", duplicate.key);
    } catch (const TooDeep&) {
        error.where = "/";
        error.reason = fmt::format("nested deeper than {} levels", kMaxJsonDepth);
    } catch (const nlohmann::json::parse_error& e) {
        // `byte` counts from 1 and names the last character read.
        error.where = LineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0);
        // The parser quotes what it last read, which may be the bytes that are not UTF-8.
        error.reason = "malformed JSON: " + PrintableText(PlainReason(e.what()));
    } catch (const nlohmann::json::out_of_range& e) {
        // A number too large for a double: the parser names the literal, not its place.
        std::string reason = PlainReason(e.what());
        size_t offset = 0;
        if (const size_t open = reason.find('\''), close = reason.rfind('\'');
            open != std::string::npos && close > open) {
            const std::string literal = reason.substr(open + 1, close - open - 1);
            offset = FindNumber(text, literal);
            reason = "number out of range: " + literal;
        }
        error.where = LineAndColumn(text, offset);
        error.reason = reason;
    } catch (const nlohmann::json::exception& e) {
        error.where = LineAndColumn(text, 0);
        error.reason = "malformed JSON: " + PlainReason(e.what());
    }
    // Every handled failure ends here, leaving `out` as JSON null whatever it held before.
    out = nullptr;
    return false;
}

}  // namespace engine
