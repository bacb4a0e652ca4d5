#pragma once
// Where the input task's device state comes from once per frame: the SDL devices, a recording being
// replayed, or a test's fake. Key states are the 256 bytes of the key codes of Input/KeyNames.h, a key being
// down when bit 7 of its byte is set.

#include <array>
#include <cstdint>
#include <string>

using PKeyState = std::array<uint8_t, 256>;

inline constexpr uint8_t kKeyDown = 0x80;

inline bool IsKeyDown(const PKeyState& state, int32_t code)
{
    return (state[static_cast<size_t>(code)] & kKeyDown) != 0;
}

// Mouse buttons the input task follows: 0 left, 1 right, 2 middle.
inline constexpr int32_t kMouseButtonCount = 3;

struct PMouseState
{
    int32_t dx = 0; // motion since the last read, device units
    int32_t dy = 0;
    int32_t wheel = 0;
    uint8_t buttons = 0; // bit n set: button n is down
};

class IPInputDevice
{
public:
    virtual ~IPInputDevice() = default;

    // Opens the devices. Answers false with a one-line reason (`what` names the call that failed).
    virtual bool Open(std::string& what, std::string& error) = 0;
    // Acquires the devices while the game's window is active and releases them otherwise (the mouse is then
    // the desktop's again).
    virtual void SetActive(bool active) = 0;
    // The mouse's motion since the last read and its buttons now. False when the input was lost; `state` is
    // then untouched.
    virtual bool ReadMouse(PMouseState& state) = 0;
    // The down state of every key code now. False when the input was lost; `keys` is then untouched.
    virtual bool ReadKeyboard(PKeyState& keys) = 0;
};
