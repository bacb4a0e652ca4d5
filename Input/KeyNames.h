#pragma once
// The key codes of the keyboard state and their names, which "Actions.cfg" uses to bind keys to actions.
// Codes 0x01 ... 0xD3 are the keyboard's scan codes; codes from 0xE0 are the game controller's buttons and
// stick directions, which bind like keys. Code 0x00 and every code without a name of its own are called
// "undefined key"; nothing ever reports code 0 as down.

#include <cstdint>
#include <string_view>

inline constexpr int32_t kKeyCodeCount = 256;
inline constexpr std::string_view kUndefinedKeyName = "undefined key";

// Game controller codes.
enum PPadKey : uint8_t
{
    kPadA = 0xE0,
    kPadB,
    kPadX,
    kPadY,
    kPadBack,
    kPadStart,
    kPadLeftStickClick,
    kPadRightStickClick,
    kPadLB,
    kPadRB,
    kPadUp,
    kPadDown,
    kPadLeft,
    kPadRight,
    kPadLT,
    kPadRT,
    kPadStickUp,
    kPadStickDown,
    kPadStickLeft,
    kPadStickRight,
    kPadKeyEnd // one past the last controller code
};

// The name of `code` ("undefined key" for codes without a name of their own).
std::string_view GetKeyName(uint8_t code);

// The first code, from 0 upward, whose name is exactly `name` (case-sensitive); -1 when none is.
int32_t FindKeyCode(std::string_view name);
