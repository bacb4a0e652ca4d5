#pragma once
// The SDL devices behind the input task: the keyboard state by scancode, the mouse in relative mode while the
// game's window has the focus (the system pointer hidden), and every game controller SDL knows, whose
// buttons, triggers and left stick are keys of their own (Input/KeyNames.h).
//
// SDL's device state is read each frame. So that a press and release between two frames is not lost, the
// message pump (platform/MessagePump.h), the one reader of SDL's events, hands every input event here; each
// press is noted, and the next read reports the key down once.
//
// Alt+Enter belongs to the window (it switches full screen and windowed play): its Enter is held back from
// the game until it is released, and the mouse's motion is scaled from window pixels to game pixels by the
// picture's place in the window (core/ScreenScaling.h).

#include "core/ScreenScaling.h" // Required for: CPMotionScaler
#include "Input/InputDevice.h"
#include "Input/SdlPads.h"

#include <bitset>
#include <cstdint>

union SDL_Event;

// The key that hides the lines of the error board (F8).
inline constexpr uint8_t kErrorBoardKey = 0x42;
// A key press: when it is the error board's key and the board shows lines, dismisses them and answers true
// (the press is not the game's). Otherwise false, and the board is untouched.
bool TakeErrorBoardKey(uint8_t code);

class CNSdlInputDevice final : public IPInputDevice
{
public:
    CNSdlInputDevice() = default;
    ~CNSdlInputDevice() override;
    CNSdlInputDevice(const CNSdlInputDevice&) = delete;
    CNSdlInputDevice& operator=(const CNSdlInputDevice&) = delete;

    bool Open(std::string& what, std::string& error) override;
    void SetActive(bool active) override;
    bool ReadMouse(PMouseState& state) override;
    bool ReadKeyboard(PKeyState& keys) override;

private:
    // One input event from the message pump; `forWindow` marks the window's Alt+Enter.
    void TakeEvent(const SDL_Event& event, bool forWindow);
    bool HasFocus() const;

    bool m_open = false;
    CNSdlPads m_pads;
    bool m_acquired = false;
    bool m_mouseLost = true;    // the next mouse read reports lost input (and acquires the mouse again)
    bool m_keyboardLost = true; // the same for the keyboard
    PKeyState m_pressedSinceRead{};
    uint8_t m_buttonsPressedSinceRead = 0;
    // Scancodes of keys taken before the game (Enter of Alt+Enter, the error board's key), hidden from the
    // game until they are released.
    std::bitset<512> m_heldForWindow;
    // The error board took the press of its key, and the key is not released yet.
    bool m_boardKeyHeld = false;
    CPMotionScaler m_motionScaler;
};
