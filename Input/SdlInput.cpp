#include "Input/SdlInput.h"

#include "core/ErrorBoard.h"   // Required for: g_pErrorBoard, dismissed by its key
#include "core/GameSettings.h" // Required for: g_screenWidth, g_screenHeight, g_scaling
#include "core/Log.h"
#include "Input/SdlKeyMap.h"
#include "platform/MainWindow.h"  // Required for: GetMainWindow()
#include "platform/MessagePump.h" // Required for: SetInputEventReader()

#include <SDL2/SDL.h>

bool TakeErrorBoardKey(uint8_t code)
{
    if (code != kErrorBoardKey || !g_pErrorBoard || g_pErrorBoard->GetLines().empty())
        return false;
    g_pErrorBoard->Dismiss();
    return true;
}

CNSdlInputDevice::~CNSdlInputDevice()
{
    if (!m_open)
        return;
    SetActive(false);
    SetInputEventReader(nullptr);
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
    // Without controllers the keyboard and the mouse still work.
    m_pads.Open();
    SetInputEventReader([this](const SDL_Event& event, bool forWindow) { TakeEvent(event, forWindow); });
    m_open = true;
    return true;
}

void CNSdlInputDevice::TakeEvent(const SDL_Event& event, bool forWindow)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    {
        const SDL_Scancode scancode = event.key.keysym.scancode;
        // The repeats of a press the error board took are the board's too.
        if (m_boardKeyHeld && event.key.repeat && KeyCodeFromScancode(scancode) == kErrorBoardKey)
            break;
        if (size_t(scancode) < m_heldForWindow.size())
            m_heldForWindow[size_t(scancode)] = forWindow;
        if (forWindow)
            break;
        if (const uint8_t code = KeyCodeFromScancode(scancode))
        {
            // Taken by the error board: hidden from the game until it is released, as the window's keys.
            if (TakeErrorBoardKey(code))
            {
                m_boardKeyHeld = true;
                if (size_t(scancode) < m_heldForWindow.size())
                    m_heldForWindow[size_t(scancode)] = true;
                break;
            }
            m_pressedSinceRead[code] = kKeyDown;
        }
        break;
    }
    case SDL_KEYUP:
        if (KeyCodeFromScancode(event.key.keysym.scancode) == kErrorBoardKey)
            m_boardKeyHeld = false;
        if (size_t(event.key.keysym.scancode) < m_heldForWindow.size())
            m_heldForWindow[size_t(event.key.keysym.scancode)] = false;
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
            m_buttonsPressedSinceRead |= 1;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            m_buttonsPressedSinceRead |= 2;
        else if (event.button.button == SDL_BUTTON_MIDDLE)
            m_buttonsPressedSinceRead |= 4;
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (const uint8_t code = CNSdlPads::KeyCodeFromButton(event.cbutton.button))
            m_pressedSinceRead[code] = kKeyDown;
        break;
    default:
        break;
    }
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
    // Relative motion comes in window pixels; the game's cursor moves over the picture in game pixels.
    if (auto* window = static_cast<SDL_Window*>(GetMainWindow()))
    {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window, &width, &height);
        const PPresentRect rect =
            ComputePresentRect(g_screenWidth, g_screenHeight, width, height, ScalingFromValue(g_scaling));
        m_motionScaler.Scale(rect, g_screenWidth, g_screenHeight, dx, dy);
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
    m_pads.Update();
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
    {
        if (key.scancode >= count)
            continue;
        if (size_t(key.scancode) < m_heldForWindow.size() && m_heldForWindow[size_t(key.scancode)])
        {
            // A release the pump didn't hand over still ends the hold.
            if (!scancodes[key.scancode])
                m_heldForWindow[size_t(key.scancode)] = false;
            continue;
        }
        if (scancodes[key.scancode])
            keys[key.code] = kKeyDown;
    }
    m_pads.Read(keys);
    return true;
}
