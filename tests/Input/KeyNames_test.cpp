// The key names "Actions.cfg" uses and the SDL scancodes behind them.
#include "Input/KeyNames.h"
#include "Input/SdlKeyMap.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Counts the named codes from 0 to 0xD3 (118 of them), then checks sample names at the edges of
// each named block and just past them.
TEST(KeyNames, KeyboardCodesHaveTheirNamesAndTheRestAreUndefined)
{
    int named = 0;
    for (int code = 0; code <= 0xD3; ++code)
        if (GetKeyName(static_cast<uint8_t>(code)) != kUndefinedKeyName)
            ++named;
    EXPECT_EQ(named, 118);
    // Names are compared exactly, so the mixed "NumPad ." and "Numpad =" spellings must stay as
    // they are; 0x54 and 0xD4 sit just past named blocks.
    const std::pair<uint8_t, const char*> samples[] = {
        {0x00, "undefined key"},
        {0x01, "Esc"},
        {0x0B, "0"},
        {0x1D, "LCtrl"},
        {0x2B, "\\"},
        {0x39, "Space"},
        {0x53, "NumPad ."},
        {0x54, "undefined key"},
        {0x8D, "Numpad ="},
        {0x90, "CircumFlex"},
        {0x9C, "NumPad Enter"},
        {0xB7, "SysRq"},
        {0xC8, "Up"},
        {0xD3, "Del"},
        {0xD4, "undefined key"},
        {0xFF, "undefined key"},
    };
    // The code is streamed as int because a uint8_t would print as a character.
    for (const auto& [code, name] : samples)
        EXPECT_EQ(GetKeyName(code), name) << int(code);
}

// Every named code must give itself back from FindKeyCode, which holds only if no name appears at
// two codes.
TEST(KeyNames, LookupIsExactAndFindsTheFirstCode)
{
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string_view name = GetKeyName(static_cast<uint8_t>(code));
        if (name != kUndefinedKeyName)
            EXPECT_EQ(FindKeyCode(name), code) << name;
    }
    // Code 0 is the first code named "undefined key", so the lookup stops there rather than at any
    // later unnamed code.
    EXPECT_EQ(FindKeyCode("undefined key"), 0);
    // The lookup folds no case and trims no spaces; any name that matches nothing, the empty one
    // included, gives -1.
    EXPECT_EQ(FindKeyCode("space"), -1);
    EXPECT_EQ(FindKeyCode(" Space"), -1);
    EXPECT_EQ(FindKeyCode(""), -1);
    EXPECT_EQ(FindKeyCode("Pad A"), kPadA);
    EXPECT_EQ(FindKeyCode("Pad Stick Right"), kPadStickRight);
}

// Every pad code must lie above 0xD3, the last keyboard code, so no pad key can share a code with
// a keyboard key.
TEST(KeyNames, ControllerKeysUseCodesTheKeyboardLeavesFree)
{
    for (const char* name : {"Pad A", "Pad B", "Pad X", "Pad Y", "Pad Start", "Pad Back", "Pad Up",
                             "Pad Down", "Pad Left", "Pad Right", "Pad LB", "Pad RB", "Pad LT", "Pad RT",
                             "Pad Stick Up", "Pad Stick Down", "Pad Stick Left", "Pad Stick Right"})
    {
        const int32_t code = FindKeyCode(name);
        EXPECT_GT(code, 0xD3) << name;
    }
}

TEST(SdlKeyMap, EveryNamedKeyboardKeyHasOneScancode)
{
    // Keys of the Japanese PC-98 keyboard only; SDL has no scancode for them.
    const std::set<std::string_view> withoutScancode = {"CircumFlex", "@", ":", "_", "Ax", "Unlabeled"};
    // A false second from insert means the value was already seen, which marks a duplicate
    // scancode or key code.
    std::set<int32_t> scancodes;
    std::set<uint8_t> codes;
    for (const PScancodeKey& key : GetScancodeKeys())
    {
        EXPECT_TRUE(scancodes.insert(key.scancode).second) << "scancode " << key.scancode << " twice";
        EXPECT_TRUE(codes.insert(key.code).second) << "code " << int(key.code) << " twice";
        EXPECT_NE(GetKeyName(key.code), kUndefinedKeyName) << int(key.code);
        EXPECT_EQ(KeyCodeFromScancode(key.scancode), key.code);
    }
    // Starts at 1 because code 0 has no name. Every other named key except the listed PC-98 ones
    // must be reached by some scancode.
    for (int code = 1; code <= 0xD3; ++code)
    {
        const std::string_view name = GetKeyName(static_cast<uint8_t>(code));
        if (name != kUndefinedKeyName && !withoutScancode.contains(name))
            EXPECT_TRUE(codes.contains(static_cast<uint8_t>(code))) << name << " has no scancode";
    }
}

TEST(SdlKeyMap, ScancodesGiveTheKeysOfTheirNames)
{
    const std::pair<SDL_Scancode, const char*> cases[] = {
        {SDL_SCANCODE_SPACE, "Space"},
        {SDL_SCANCODE_LCTRL, "LCtrl"},
        {SDL_SCANCODE_RCTRL, "RCtrl"},
        {SDL_SCANCODE_ESCAPE, "Esc"},
        {SDL_SCANCODE_W, "W"},
        {SDL_SCANCODE_A, "A"},
        {SDL_SCANCODE_S, "S"},
        {SDL_SCANCODE_D, "D"},
        {SDL_SCANCODE_UP, "Up"},
        {SDL_SCANCODE_DOWN, "Down"},
        {SDL_SCANCODE_LEFT, "Left"},
        {SDL_SCANCODE_RIGHT, "Right"},
        {SDL_SCANCODE_KP_ENTER, "NumPad Enter"},
        {SDL_SCANCODE_KP_DIVIDE, "Numpad /"},
        {SDL_SCANCODE_PRINTSCREEN, "SysRq"},
        {SDL_SCANCODE_GRAVE, "`"},
        {SDL_SCANCODE_F15, "F15"},
    };
    for (const auto& [scancode, name] : cases)
        EXPECT_EQ(GetKeyName(KeyCodeFromScancode(scancode)), name) << name;
    // Unknown, negative and out-of-range scancodes all give code 0.
    EXPECT_EQ(KeyCodeFromScancode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(KeyCodeFromScancode(-1), 0);
    EXPECT_EQ(KeyCodeFromScancode(SDL_NUM_SCANCODES), 0);
}
} // namespace
