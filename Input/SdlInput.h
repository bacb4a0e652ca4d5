#pragma once
// The SDL devices behind the input task: the keyboard state by scancode, the mouse in relative mode while the
// game's window has the focus (the system pointer hidden), and every game controller SDL knows, whose
// buttons, triggers and left stick are keys of their own (Input/KeyNames.h).
//
// SDL's event pump (platform/Window) updates the device state; the key and button events themselves are
// dropped there. So that a press and release between two frames is not lost, an event watch notes every
// press as it arrives, and the next read reports the key down once.

#include "Input/InputDevice.h"

#include <cstdint>
#include <vector>

union SDL_Event;
struct _SDL_GameController;

class CNSdlInputDevice final : public IPInputDevice
{
public:
    // Left stick and trigger travel, of 32767, below which they count as released.
    static constexpr int32_t kStickDeadZone = 12000;
    static constexpr int32_t kTriggerThreshold = 8000;
    // The player's controller mappings in the game directory (SDL_GAMECONTROLLERCONFIG_FILE names another).
    static constexpr const char* kMappingsFile = "gamecontrollerdb.txt";

    CNSdlInputDevice() = default;
    ~CNSdlInputDevice() override;
    CNSdlInputDevice(const CNSdlInputDevice&) = delete;
    CNSdlInputDevice& operator=(const CNSdlInputDevice&) = delete;

    bool Open(std::string& what, std::string& error) override;
    void SetActive(bool active) override;
    bool ReadMouse(PMouseState& state) override;
    bool ReadKeyboard(PKeyState& keys) override;

private:
    static int WatchEvent(void* self, SDL_Event* event);
    // Opens the controllers plugged in since the last frame and closes the ones unplugged.
    void UpdateControllers();
    void ReadControllers(PKeyState& keys) const;
    bool HasFocus() const;

    bool m_open = false;
    bool m_controllers = false; // the game controller subsystem is up
    bool m_acquired = false;
    bool m_mouseLost = true;    // the next mouse read reports lost input (and acquires the mouse again)
    bool m_keyboardLost = true; // the same for the keyboard
    PKeyState m_pressedSinceRead{};
    uint8_t m_buttonsPressedSinceRead = 0;
    std::vector<_SDL_GameController*> m_pads;
};
