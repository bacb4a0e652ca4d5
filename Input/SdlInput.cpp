#include "Input/SdlInput.h"

#include "core/Log.h"
#include "Input/KeyNames.h"
#include "Input/SdlKeyMap.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>    // Required for: std::getenv
#include <sys/stat.h> // Required for: stat()

namespace
{
struct PPadButton
{
    SDL_GameControllerButton button;
    uint8_t code;
};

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

uint8_t PadKeyCode(uint8_t button)
{
    for (const PPadButton& pad : kPadButtons)
        if (pad.button == button)
            return pad.code;
    return 0;
}

bool FileExists(const char* path)
{
    struct stat info = {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

void AddMappings(const char* path)
{
    const int added = SDL_GameControllerAddMappingsFromFile(path);
    if (added < 0)
        LogMessage(kLogFormat, "Game controller mappings %s: %s\n", path, SDL_GetError());
    else
        LogMessage(kLogProgress, "Game controller mappings %s: %d read\n", path, added);
}
} // namespace

CNSdlInputDevice::~CNSdlInputDevice()
{
    if (!m_open)
        return;
    SetActive(false);
    SDL_DelEventWatch(WatchEvent, this);
    for (SDL_GameController* pad : m_pads)
        SDL_GameControllerClose(pad);
    if (m_controllers)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool CNSdlInputDevice::Open(std::string& what, std::string& error)
{
    if (m_open)
        return true;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
    {
        what = "SDL_WasInit";
        error = "the keyboard and the mouse come with the window, and video is not started";
        return false;
    }
    // The game is without controllers when SDL can't offer them; the keyboard and the mouse still work.
    m_controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!m_controllers)
        LogMessage(kLogFormat, "No game controllers: %s\n", SDL_GetError());
    else
    {
        // SDL has read its own database and the file SDL_GAMECONTROLLERCONFIG_FILE names; the player's file
        // in the game directory comes next, and the named file once more so that it wins where both map a
        // pad.
        if (FileExists(kMappingsFile))
            AddMappings(kMappingsFile);
        const char* named = std::getenv("SDL_GAMECONTROLLERCONFIG_FILE");
        if (named && *named && FileExists(kMappingsFile))
            AddMappings(named);
    }
    SDL_AddEventWatch(WatchEvent, this);
    m_open = true;
    UpdateControllers();
    return true;
}

int CNSdlInputDevice::WatchEvent(void* self, SDL_Event* event)
{
    CNSdlInputDevice& device = *static_cast<CNSdlInputDevice*>(self);
    switch (event->type)
    {
    case SDL_KEYDOWN:
        if (const uint8_t code = KeyCodeFromScancode(event->key.keysym.scancode))
            device.m_pressedSinceRead[code] = kKeyDown;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event->button.button == SDL_BUTTON_LEFT)
            device.m_buttonsPressedSinceRead |= 1;
        else if (event->button.button == SDL_BUTTON_RIGHT)
            device.m_buttonsPressedSinceRead |= 2;
        else if (event->button.button == SDL_BUTTON_MIDDLE)
            device.m_buttonsPressedSinceRead |= 4;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (const uint8_t code = PadKeyCode(event->cbutton.button))
            device.m_pressedSinceRead[code] = kKeyDown;
        break;
    default:
        break;
    }
    return 0;
}

bool CNSdlInputDevice::HasFocus() const
{
    SDL_Window* focus = SDL_GetKeyboardFocus();
    return focus != nullptr && (SDL_GetWindowFlags(focus) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void CNSdlInputDevice::SetActive(bool active)
{
    if (!m_open)
        return;
    active = active && HasFocus();
    if (active == m_acquired)
        return;
    m_acquired = active;
    if (active)
    {
        // Relative mode hides the pointer and reports raw motion; where SDL can't give it, the motion of the
        // ordinary pointer is used.
        if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0)
            LogMessage(kLogFormat, "No relative mouse mode: %s\n", SDL_GetError());
    }
    else
    {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        // Whatever happened while the game was away is not the game's input.
        m_mouseLost = true;
        m_keyboardLost = true;
    }
}

bool CNSdlInputDevice::ReadMouse(PMouseState& state)
{
    if (!m_open)
        return false;
    int dx = 0;
    int dy = 0;
    const Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
    if (!m_acquired || m_mouseLost)
    {
        // The motion piled up while the game was away is dropped with this read.
        m_mouseLost = !m_acquired;
        m_buttonsPressedSinceRead = 0;
        return false;
    }
    state.dx = dx;
    state.dy = dy;
    state.wheel = 0;
    state.buttons = m_buttonsPressedSinceRead;
    state.buttons |= (buttons & SDL_BUTTON_LMASK) ? 1 : 0;
    state.buttons |= (buttons & SDL_BUTTON_RMASK) ? 2 : 0;
    state.buttons |= (buttons & SDL_BUTTON_MMASK) ? 4 : 0;
    m_buttonsPressedSinceRead = 0;
    return true;
}

bool CNSdlInputDevice::ReadKeyboard(PKeyState& keys)
{
    if (!m_open)
        return false;
    UpdateControllers();
    if (!m_acquired || m_keyboardLost)
    {
        m_keyboardLost = !m_acquired;
        m_pressedSinceRead.fill(0);
        return false;
    }
    int count = 0;
    const Uint8* scancodes = SDL_GetKeyboardState(&count);
    keys = m_pressedSinceRead;
    m_pressedSinceRead.fill(0);
    for (const PScancodeKey& key : GetScancodeKeys())
        if (key.scancode < count && scancodes[key.scancode])
            keys[key.code] = kKeyDown;
    ReadControllers(keys);
    return true;
}

void CNSdlInputDevice::UpdateControllers()
{
    if (!m_controllers)
        return;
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

void CNSdlInputDevice::ReadControllers(PKeyState& keys) const
{
    for (SDL_GameController* pad : m_pads)
    {
        for (const PPadButton& button : kPadButtons)
            if (SDL_GameControllerGetButton(pad, button.button))
                keys[button.code] = kKeyDown;
        auto axis = [pad](SDL_GameControllerAxis which)
        { return static_cast<int32_t>(SDL_GameControllerGetAxis(pad, which)); };
        if (axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) > kTriggerThreshold)
            keys[kPadLT] = kKeyDown;
        if (axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > kTriggerThreshold)
            keys[kPadRT] = kKeyDown;
        const int32_t x = axis(SDL_CONTROLLER_AXIS_LEFTX);
        const int32_t y = axis(SDL_CONTROLLER_AXIS_LEFTY);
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
