/*
 * Turns keys, gamepad buttons and gamepad axes into the names files use, and back. Each enum has
 * one table, and a name's index in it is the enum value, so both directions share that table: one
 * function indexes it, the other searches it. An enum and its table must therefore change
 * together, in the same order.
 */
#include "engine/input/keys.h"

#include <algorithm>
#include <array>

namespace engine {
namespace {

// In the order of the enums.
constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "0",         "1",          "2",           "3",          "4",     "5",         "6",
    "7",         "8",          "9",           "a",          "b",     "backspace", "c",
    "d",         "delete",     "down",        "e",          "end",   "enter",     "escape",
    "f",         "f1",         "f10",         "f11",        "f12",   "f2",        "f3",
    "f4",        "f5",         "f6",          "f7",         "f8",    "f9",        "g",
    "h",         "home",       "i",           "insert",     "j",     "k",         "l",
    "left",      "left alt",   "left ctrl",   "left shift", "m",     "n",         "o",
    "p",         "page down",  "page up",     "q",          "r",     "return",    "right",
    "right alt", "right ctrl", "right shift", "s",          "space", "t",         "tab",
    "u",         "up",         "v",           "w",          "x",     "y",         "z"};

constexpr std::array<std::string_view, kPadButtonCount> kPadButtonNames = {
    "south",          "east",    "west",       "north",       "back",
    "guide",          "start",   "left stick", "right stick", "left shoulder",
    "right shoulder", "dpad up", "dpad down",  "dpad left",   "dpad right"};

constexpr std::array<std::string_view, kPadAxisCount> kPadAxisNames = {
    "left x", "left y", "right x", "right y", "left trigger", "right trigger"};

// A table with too few names would end in empty strings, which sort before all others, so this
// check stops that as well as a name out of order.
static_assert(std::is_sorted(kKeyNames.begin(), kKeyNames.end()),
              "Key is in name order, so a key set lists its names sorted");

// Files may name a key as it is printed on it ("W", "Escape"): letters match in either case.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only `a` is folded, and only A to Z, so `b` must be lower case already, as the tables
        // are. 'W' becomes 'w'; other characters must match exactly.
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

// Returns the index of the first match as the enum: "Backspace" matches names[12], which is
// Key::Backspace. An empty or unknown name gives nullopt.
template <class Enum, size_t N>
std::optional<Enum> FromName(const std::array<std::string_view, N>& names, std::string_view name) {
    for (size_t i = 0; i < N; ++i)
        if (SameName(name, names[i])) return static_cast<Enum>(i);
    return std::nullopt;
}

}  // namespace

// at() throws std::out_of_range for a value past the table, such as Key::Count.
std::string_view KeyName(Key key) {
    return kKeyNames.at(static_cast<size_t>(key));
}
std::optional<Key> KeyFromName(std::string_view name) {
    return FromName<Key>(kKeyNames, name);
}
std::string_view PadButtonName(PadButton button) {
    return kPadButtonNames.at(static_cast<size_t>(button));
}
std::optional<PadButton> PadButtonFromName(std::string_view name) {
    return FromName<PadButton>(kPadButtonNames, name);
}
std::string_view PadAxisName(PadAxis axis) {
    return kPadAxisNames.at(static_cast<size_t>(axis));
}
std::optional<PadAxis> PadAxisFromName(std::string_view name) {
    return FromName<PadAxis>(kPadAxisNames, name);
}

}  // namespace engine
