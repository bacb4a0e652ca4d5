#pragma once
// The game controllers SDL knows, as keys of their own (Input/KeyNames.h): the buttons, the triggers and the
// left stick's four directions. Every controller plugged in is read; they act as one.

#include "Input/InputDevice.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct _SDL_GameController;

class CNSdlPads
{
public:
    // Left stick and trigger travel, of 32767, up to which they count as released.
    static constexpr int32_t kStickDeadZone = 12000;
    static constexpr int32_t kTriggerThreshold = 8000;
    // The player's controller mappings in the game directory (SDL_GAMECONTROLLERCONFIG_FILE names another).
    static constexpr const char* kMappingsFile = "gamecontrollerdb.txt";

    CNSdlPads() = default;
    ~CNSdlPads();
    CNSdlPads(const CNSdlPads&) = delete;
    CNSdlPads& operator=(const CNSdlPads&) = delete;

    // Starts SDL's game controllers and reads the player's mappings. False (logged) when SDL can't offer
    // controllers; the game then plays without.
    bool Open();
    // Opens the controllers plugged in since the last call and closes the ones unplugged, whose keys are
    // then up.
    void Update();
    // Sets the keys of every control held on any controller (others are left as they are).
    void Read(PKeyState& keys) const;
    size_t GetCount() const { return m_pads.size(); }

    // The key code of an SDL controller button; 0 for buttons the game does not read.
    static uint8_t KeyCodeFromButton(int32_t button);

private:
    bool m_open = false;
    std::vector<_SDL_GameController*> m_pads;
};
