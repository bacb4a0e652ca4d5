/*
 * Keeps SDL's game controllers open and reads them as keys. Open starts SDL's controller
 * subsystem, loads the mapping files and opens the controllers already plugged in. After that,
 * Update runs once per read to close unplugged controllers and open new ones. Read then sets the
 * keys of every held button, every trigger past its threshold and each left-stick direction past
 * the dead zone. KeyCodeFromButton uses the same button table, so a press seen as an event and the
 * same button seen in the state give the same key code.
 */
#include "Input/SdlPads.h"

#include "core/Log.h"
#include "files/DiskPath.h" // Required for: IsDiskFile()
#include "Input/KeyNames.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib> // Required for: std::getenv

namespace
{
struct PPadButton
{
    SDL_GameControllerButton button;
    uint8_t code;
};

// Both Read and KeyCodeFromButton use this table, so a controller button that is not listed here
// never becomes a key.
constexpr PPadButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, kPadA},
    {SDL_CONTROLLER_BUTTON_B, kPadB},
    {SDL_CONTROLLER_BUTTON_X, kPadX},
    {SDL_CONTROLLER_BUTTON_Y, kPadY},
    {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
    {SDL_CONTROLLER_BUTTON_START, kPadStart},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftStickClick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightStickClick},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLB},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRB},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
};

void AddMappings(const char* path)
{
    const int added = SDL_GameControllerAddMappingsFromFile(path);
    // SDL returns a negative count when it fails. A missing or unreadable file is only logged and
    // does not stop the controllers from opening.
    if (added < 0)
        LogMessage(kLogFormat, "Game controller mappings %s: %s\n", path, SDL_GetError());
    else
        LogMessage(kLogProgress, "Game controller mappings %s: %d read\n", path, added);
}
} // namespace

// Controllers are closed only if Open succeeded, and each one is closed before the subsystem it
// belongs to is shut down.
CNSdlPads::~CNSdlPads()
{
    if (!m_open)
        return;
    for (SDL_GameController* pad : m_pads)
        SDL_GameControllerClose(pad);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool CNSdlPads::Open()
{
    if (m_open)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    {
        LogMessage(kLogFormat, "No game controllers: %s\n", SDL_GetError());
        return false;
    }
    m_open = true;
    // SDL has read its own database and the file SDL_GAMECONTROLLERCONFIG_FILE names. The player's file in
    // the game directory comes next, then the named file once more, so that it wins where both map a
    // controller.
    if (IsDiskFile(kMappingsFile))
    {
        AddMappings(kMappingsFile);
        const char* named = std::getenv("SDL_GAMECONTROLLERCONFIG_FILE");
        if (named && *named)
            AddMappings(named);
    }
    // Opens the controllers that were already plugged in at start, so they can be read on the
    // first frame.
    Update();
    return true;
}

void CNSdlPads::Update()
{
    if (!m_open)
        return;
    // Erase returns the next element, so the iterator moves forward by hand only when the
    // controller is kept.
    for (auto it = m_pads.begin(); it != m_pads.end();)
    {
        if (SDL_GameControllerGetAttached(*it))
        {
            ++it;
            continue;
        }
        LogMessage(kLogProgress, "Game controller unplugged: %s\n", SDL_GameControllerName(*it));
        SDL_GameControllerClose(*it);
        it = m_pads.erase(it);
    }
    const int joysticks = SDL_NumJoysticks();
    for (int index = 0; index < joysticks; ++index)
    {
        if (!SDL_IsGameController(index))
            continue;
        // Controllers are matched by instance ID rather than device index, because SDL's indices
        // shift as devices come and go. This way a controller already open is not opened twice.
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        const bool known =
            std::any_of(m_pads.begin(), m_pads.end(),
                        [id](SDL_GameController* pad)
                        { return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id; });
        if (known)
            continue;
        if (SDL_GameController* pad = SDL_GameControllerOpen(index))
        {
            LogMessage(kLogProgress, "Game controller plugged in: %s\n", SDL_GameControllerName(pad));
            m_pads.push_back(pad);
        }
    }
}

// Read has no check that the device is open: until Open succeeds, the list is empty and no key is
// set.
void CNSdlPads::Read(PKeyState& keys) const
{
    for (SDL_GameController* pad : m_pads)
    {
        for (const PPadButton& button : kPadButtons)
            if (SDL_GameControllerGetButton(pad, button.button))
                keys[button.code] = kKeyDown;
        auto axis = [pad](SDL_GameControllerAxis which)
        { return static_cast<int32_t>(SDL_GameControllerGetAxis(pad, which)); };
        // The comparison is strict, so a trigger at exactly 8000 still counts as released and 8001
        // counts as held.
        if (axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerThreshold)
            keys[kPadLT] = kKeyDown;
        if (axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerThreshold)
            keys[kPadRT] = kKeyDown;
        const int32_t x = axis(SDL_CONTROLLER_AXIS_LEFTX);
        const int32_t y = axis(SDL_CONTROLLER_AXIS_LEFTY);
        // The dead zone is strict as well: x of -12000 sends nothing and -12001 sends left. A
        // diagonal push past both limits holds two direction keys at once.
        if (x < -kStickDeadZone)
            keys[kPadStickLeft] = kKeyDown;
        if (x > kStickDeadZone)
            keys[kPadStickRight] = kKeyDown;
        if (y < -kStickDeadZone)
            keys[kPadStickUp] = kKeyDown;
        if (y > kStickDeadZone)
            keys[kPadStickDown] = kKeyDown;
    }
}

uint8_t CNSdlPads::KeyCodeFromButton(int32_t button)
{
    for (const PPadButton& pad : kPadButtons)
        if (pad.button == button)
            return pad.code;
    return 0;
}
