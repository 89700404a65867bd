#pragma once
// The keys, mouse buttons and gamepad controls the game knows, as enums. Input carries them as
// bits from the device to the game; names exist only where files (recordings, scenarios,
// settings) and the command line meet them.

#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

// Keys in name order, so a set of keys lists its names sorted (as recordings write them).
enum class Key : uint8_t {
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    A,
    B,
    Backspace,
    C,
    D,
    Delete,
    Down,
    E,
    End,
    Enter,
    Escape,
    F,
    F1,
    F10,
    F11,
    F12,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    G,
    H,
    Home,
    I,
    Insert,
    J,
    K,
    L,
    Left,
    LeftAlt,
    LeftCtrl,
    LeftShift,
    M,
    N,
    O,
    P,
    PageDown,
    PageUp,
    Q,
    R,
    Return,
    Right,
    RightAlt,
    RightCtrl,
    RightShift,
    S,
    Space,
    T,
    Tab,
    U,
    Up,
    V,
    W,
    X,
    Y,
    Z,
    Count
};
inline constexpr int kKeyCount = static_cast<int>(Key::Count);

enum class MouseButton : uint8_t { Left = 0, Right = 1, Middle = 2 };

// A game controller's buttons by position (SDL's game controller layout): South is the
// bottom face button (A on an Xbox pad, the cross on a PlayStation pad).
enum class PadButton : uint8_t {
    South,
    East,
    West,
    North,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count
};
inline constexpr int kPadButtonCount = static_cast<int>(PadButton::Count);

// Sticks -1..1 with y up (pushed away from the player is +1); triggers 0..1.
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };
inline constexpr int kPadAxisCount = static_cast<int>(PadAxis::Count);

// Names as files write them: lower case ("w", "space", "left shift", "f12"); reading takes
// letters in either case ("W", "Escape").
std::string_view KeyName(Key key);
std::optional<Key> KeyFromName(std::string_view name);
// "south", "east", "west", "north", "back", "guide", "start", "left stick", "right stick",
// "left shoulder", "right shoulder", "dpad up", "dpad down", "dpad left", "dpad right".
std::string_view PadButtonName(PadButton button);
std::optional<PadButton> PadButtonFromName(std::string_view name);
// "left x", "left y", "right x", "right y", "left trigger", "right trigger".
std::string_view PadAxisName(PadAxis axis);
std::optional<PadAxis> PadAxisFromName(std::string_view name);

// A set of keys or pad buttons: one bit each.
template <class Enum, int N>
class FlagSet {
public:
    FlagSet() = default;
    bool has(Enum e) const { return bits_.test(static_cast<size_t>(e)); }
    void set(Enum e, bool on = true) { bits_.set(static_cast<size_t>(e), on); }
    bool empty() const { return bits_.none(); }
    void clear() { bits_.reset(); }
    FlagSet operator|(const FlagSet& o) const { return FlagSet(bits_ | o.bits_); }
    FlagSet operator&(const FlagSet& o) const { return FlagSet(bits_ & o.bits_); }
    FlagSet operator-(const FlagSet& o) const { return FlagSet(bits_ & ~o.bits_); }
    FlagSet& operator|=(const FlagSet& o) {
        bits_ |= o.bits_;
        return *this;
    }
    // Calls f(Enum) for each member, in enum order.
    template <class F>
    void ForEach(F&& f) const {
        for (int i = 0; i < N; ++i)
            if (bits_.test(static_cast<size_t>(i))) f(static_cast<Enum>(i));
    }
    friend bool operator==(const FlagSet&, const FlagSet&) = default;

private:
    explicit FlagSet(std::bitset<N> bits) : bits_(bits) {}
    std::bitset<N> bits_;
};

using KeySet = FlagSet<Key, kKeyCount>;
using PadButtonSet = FlagSet<PadButton, kPadButtonCount>;

}  // namespace engine
