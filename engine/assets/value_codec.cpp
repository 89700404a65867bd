/*
 * Turns a JSON value into a Value according to its FieldType, or throws a ValueError that says
 * what was expected and what was found. Parsing branches on the field's kind and calls itself for
 * array elements, so nested arrays need no extra code. Reference text is only split and checked
 * for form here; finding the target is left to the RefResolver passed in. The range check is a
 * second pass over the same JSON and skips anything that isn't a number, so it relies on parsing
 * having accepted the value first. Nothing is kept between calls.
 */
#include "engine/assets/value_codec.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "engine/core/json_text.h"
#include "engine/core/ref.h"

namespace engine::assets_detail {

namespace {

using nlohmann::json;

// Leaves the subpath empty because the helpers don't know where their value sits; the array case
// of ParseValue fills it in as the exception passes through. Being noreturn lets callers end on a
// failure without a return value.
[[noreturn]] void Fail(std::string reason) {
    throw ValueError{"", std::move(reason)};
}

[[noreturn]] void WrongType(const FieldType& type, const json& value) {
    Fail(fmt::format("expected {}, got {}", DescribeFieldType(type), DescribeJson(value)));
}

float ParseFloat(const FieldType& type, const json& value) {
    if (!value.is_number()) WrongType(type, value);
    const double number = value.get<double>();
    // The check is made on the double because converting a double beyond the float range is
    // undefined behaviour. 1e39, for instance, is a valid double but exceeds FLT_MAX, about
    // 3.4e38.
    if (!std::isfinite(number) || std::fabs(number) > FLT_MAX) {
        Fail(fmt::format("{} is out of the float range", value.dump()));
    }
    return static_cast<float>(number);
}

int ParseInt(const FieldType& type, const json& value) {
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // Must come before the is_number_integer test, which is also true for unsigned values. Read as
    // int64_t, a number above its maximum would turn negative and the message would show the wrong
    // number.
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(kMax))
            Fail(fmt::format("{} is out of the 32-bit integer range", number));
        return static_cast<int>(number);
    }
    if (value.is_number_integer()) {
        const int64_t number = value.get<int64_t>();
        if (number < kMin || number > kMax)
            Fail(fmt::format("{} is out of the 32-bit integer range", number));
        return static_cast<int>(number);
    }
    // Whole numbers written as floats are accepted: 3.0 and 1e3 give 3 and 1000, while 3.5 is
    // refused.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::trunc(number) != number)
            Fail(fmt::format("expected a whole number, got {}", value.dump()));
        // Both 32-bit limits are exact in a double, so these comparisons lose nothing, and they
        // keep the cast below defined.
        if (number < static_cast<double>(kMin) || number > static_cast<double>(kMax)) {
            Fail(fmt::format("{} is out of the 32-bit integer range", value.dump()));
        }
        return static_cast<int>(number);
    }
    WrongType(type, value);
}

// Returns -1 for a character that isn't a hex digit, so callers must test the sign before using
// the result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Vector4 ParseColor(const FieldType& type, const json& value) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const bool shaped = (text.size() == 7 || text.size() == 9) && text[0] == '#';
        // Alpha starts at 1, so a colour given without it is opaque.
        Vector4 color{0.0f, 0.0f, 0.0f, 1.0f};
        // Channel n takes characters 2n+1 and 2n+2, after the '#'. With 7 characters the loop
        // stops after channel 2, with 9 after channel 3, so the second index stays inside the
        // text. "#FF8000" gives 1, 128/255 and 0, with alpha left at 1. Badly shaped text skips
        // the loop and fails below it.
        for (size_t channel = 0; shaped && channel * 2 + 1 < text.size(); ++channel) {
            const int high = HexDigit(text[channel * 2 + 1]);
            const int low = HexDigit(text[channel * 2 + 2]);
            if (high < 0 || low < 0)
                Fail(fmt::format("'{}' is not a colour: use \"#RRGGBB\" or \"#RRGGBBAA\"", text));
            color[static_cast<int>(channel)] = static_cast<float>(high * 16 + low) / 255.0f;
        }
        if (!shaped)
            Fail(fmt::format("'{}' is not a colour: use \"#RRGGBB\" or \"#RRGGBBAA\"", text));
        return color;
    }
    // Array channels are taken as written, without dividing by 255 or clamping to 0..1; only a
    // declared field range limits them.
    if (!value.is_array() || (value.size() != 3 && value.size() != 4)) WrongType(type, value);
    Vector4 color{0.0f, 0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_number())
            Fail(fmt::format("colour channel {} is {}, not a number", i, DescribeJson(value[i])));
        color[static_cast<int>(i)] = ParseFloat(type, value[i]);
    }
    return color;
}

// Null gives a default RefTarget, which stands for an empty reference. The views handed to the
// resolver point into the JSON string, so they are valid only while that JSON lives.
RefTarget ParseRef(const FieldType& type, const json& value, RefResolver& resolver) {
    if (value.is_null()) return {};
    if (!value.is_string()) WrongType(type, value);
    const std::string& text = value.get_ref<const std::string&>();
    constexpr std::string_view kTemplatePrefix = "template:";
    if (text.starts_with(kTemplatePrefix)) {
        if (type.kind != FieldKind::ObjectRef) {
            Fail(fmt::format("'{}' is a template; this field takes {}", text,
                             DescribeFieldType(type)));
        }
        return resolver.ResolveTemplate(std::string_view(text).substr(kTemplatePrefix.size()));
    }
    if (!text.starts_with('@') || text.size() < 2) {
        Fail(fmt::format("'{}' is not a reference: expected {}", text, DescribeFieldType(type)));
    }
    std::string_view body = std::string_view(text).substr(1);
    std::string_view typeName;
    // Splits at the last colon, so an id may itself contain colons if a type name follows:
    // "@a:b:Door" gives the id "a:b" and the type "Door". Without a colon, typeName stays empty
    // and the resolver gets the whole body.
    if (const size_t colon = body.rfind(':'); colon != std::string_view::npos) {
        typeName = body.substr(colon + 1);
        body = body.substr(0, colon);
        if (type.kind == FieldKind::ObjectRef) {
            Fail(fmt::format("'{}' names a component; this field takes an object (\"@{}\")", text,
                             body));
        }
        if (body.empty() || typeName.empty())
            Fail(fmt::format("'{}' is not a reference: use \"@id:TypeName\"", text));
    }
    return resolver.ResolveObject(type, body, typeName);
}

}  // namespace

namespace {

// Requires field.range to be set, which CheckRange ensures. The path is built on the way down, so
// a bad number in element 2 of element 1 is reported at "/1/2"; a bad vector or colour component
// is reported at the path of the whole vector.
void CheckNumbers(const FieldInfo& field, const FieldType& type, const json& value,
                  const std::string& subpath) {
    const FieldRange& range = *field.range;
    if (type.kind == FieldKind::Array && value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i)
            CheckNumbers(field, *type.element, value[i], fmt::format("{}/{}", subpath, i));
        return;
    }
    // One value: a number, or the components of a vector or a colour.
    auto check = [&](const json& number) {
        const double x = number.get<double>();
        // Written as a negated "inside" test so that NaN, which fails every comparison, is refused
        // too.
        if (!(x >= range.min && x <= range.max))
            throw ValueError{subpath, fmt::format("{} is out of range: {} takes {} to {}",
                                                  number.dump(), field.name, range.min, range.max)};
    };
    // A colour written as a hex string is neither a number nor an array, so it passes without a
    // range check.
    if (value.is_number()) check(value);
    if (value.is_array()) {
        for (const json& component : value)
            if (component.is_number()) check(component);
    }
}

}  // namespace

void CheckRange(const FieldInfo& field, const json& json) {
    if (field.range) CheckNumbers(field, *field.type, json, "");
}

// Fills only the member that matches the kind; the others keep their defaults, so a reader must
// pick the member by the same FieldType.
Value ParseValue(const FieldType& type, const json& json, RefResolver& resolver) {
    Value value;
    switch (type.kind) {
        case FieldKind::Bool:
            if (!json.is_boolean()) WrongType(type, json);
            value.boolean = json.get<bool>();
            break;
        case FieldKind::Int:
            value.integer = ParseInt(type, json);
            break;
        case FieldKind::Float:
            value.number = ParseFloat(type, json);
            break;
        case FieldKind::String:
            if (!json.is_string()) WrongType(type, json);
            value.text = json.get<std::string>();
            break;
        case FieldKind::Vector3:
            if (!json.is_array() || json.size() != 3) WrongType(type, json);
            for (size_t i = 0; i < 3; ++i) {
                if (!json[i].is_number())
                    Fail(fmt::format("component {} of [x, y, z] is {}, not a number", i,
                                     DescribeJson(json[i])));
                value.vector[static_cast<int>(i)] = ParseFloat(type, json[i]);
            }
            break;
        case FieldKind::Color:
            value.vector = ParseColor(type, json);
            break;
        case FieldKind::Enum: {
            // Tested first because the usual message would otherwise list no names at all.
            if (type.enumValues.empty()) Fail("this enum field has no value names described");
            if (!json.is_string()) WrongType(type, json);
            const std::string& name = json.get_ref<const std::string&>();
            bool found = false;
            for (const auto& [valueName, number] : type.enumValues) {
                // Names must match exactly, including case, and the first match wins.
                if (valueName == name) {
                    value.integer = number;
                    found = true;
                    break;
                }
            }
            if (!found) Fail(fmt::format("'{}' is not {}", name, DescribeFieldType(type)));
            break;
        }
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef:
            value.ref = ParseRef(type, json, resolver);
            break;
        case FieldKind::Array:
            if (!json.is_array()) WrongType(type, json);
            value.items.reserve(json.size());
            for (size_t i = 0; i < json.size(); ++i) {
                try {
                    value.items.push_back(ParseValue(*type.element, json[i], resolver));
                } catch (ValueError& error) {
                    // Each array level puts its own index in front while the exception unwinds. In
                    // [[1], [2, "x"]] the inner level sets "/1" and the outer one makes it "/1/1".
                    // Catching by reference matters: the bare throw passes on this same, edited
                    // object.
                    error.subpath = fmt::format("/{}{}", i, error.subpath);
                    throw;
                }
            }
            break;
    }
    return value;
}

std::string DescribeFieldType(const FieldType& type) {
    switch (type.kind) {
        case FieldKind::Bool:
            return "true or false";
        case FieldKind::Int:
            return "a whole number";
        case FieldKind::Float:
            return "a number";
        case FieldKind::String:
            return "a string";
        case FieldKind::Vector3:
            return "[x, y, z]";
        case FieldKind::Color:
            return "a colour ([r, g, b, a] or \"#RRGGBB\")";
        case FieldKind::Enum: {
            std::string names;
            for (const auto& [name, number] : type.enumValues) {
                if (!names.empty()) names += ", ";
                names += name;
            }
            return "one of " + names;
        }
        case FieldKind::ObjectRef:
            return "an object reference (\"@id\", \"template:Name\" or null)";
        case FieldKind::ComponentRef: {
            // Falls back to the word "component" when the type has no targetName function to call.
            const std::string target = type.targetName ? type.targetName() : "component";
            return fmt::format("a {} reference (\"@id:{}\", \"@id\" or null)", target, target);
        }
        case FieldKind::Array:
            return "an array of " + DescribeFieldType(*type.element);
    }
    return "a value";
}

// Scalars are shown with their value, strings quoted and escaped by dump, but arrays only by
// element count and objects not at all, which keeps messages short.
std::string DescribeJson(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case json::value_t::string:
            return "the string " + value.dump();
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            return "the number " + value.dump();
        case json::value_t::array:
            return fmt::format("an array of {}", value.size());
        case json::value_t::object:
            return "an object";
        default:
            return "a value";
    }
}

std::string PathKey(std::string_view key) {
    return JsonPathSegment(key);
}

}  // namespace engine::assets_detail
