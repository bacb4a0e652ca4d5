#pragma once
// The window messages the kernel takes one at a time: the window system's events reduced to what the
// window procedure answers. Keyboard and mouse never arrive here; the input task reads device state.

#include <cstdint>

enum class PMessageType : uint8_t
{
    Quit,             // the loop's end was requested (posted by the window procedure)
    Close,            // the player asked to close the window
    Destroy,          // the window is going away
    Size,             // param: 0 restored, 1 minimised, 2 maximised, 4 hidden
    Activate,         // param: 1 activated, 0 deactivated
    SetCursor,        // the pointer entered the window
    ToggleFullScreen, // Alt+Enter: switch between full screen and a window (our own)
};

inline constexpr int32_t kSizeRestored = 0;
inline constexpr int32_t kSizeMinimized = 1;
inline constexpr int32_t kSizeMaximized = 2;
inline constexpr int32_t kSizeHidden = 4;

struct PWindowMessage
{
    PMessageType type = PMessageType::Quit;
    int32_t param = 0;
};

// What the window system last said about the main window. A new window is shown and has the focus.
struct PWindowState
{
    bool shown = true;   // neither minimised nor hidden
    bool focused = true; // has the keyboard focus
};

// The state after `message`; only Size and Activate messages change it.
constexpr PWindowState NextWindowState(PWindowState state, const PWindowMessage& message)
{
    if (message.type == PMessageType::Size)
        state.shown = message.param != kSizeMinimized && message.param != kSizeHidden;
    else if (message.type == PMessageType::Activate)
        state.focused = message.param == 1;
    return state;
}

// Whether the game plays in that state: shown and focused. Otherwise it draws nothing, its clock stands and
// the kernel waits for the window system instead of running passes.
constexpr bool IsWindowActive(const PWindowState& state)
{
    return state.shown && state.focused;
}

// The kernel's source of window messages.
class IPMessageSource
{
public:
    virtual ~IPMessageSource() = default;
    // Takes the oldest waiting message, if any. Answers false when none is waiting.
    virtual bool PeekMessage(PWindowMessage& message) = 0;
    // Hands a taken message to the window procedure.
    virtual void DispatchMessage(const PWindowMessage& message) = 0;
    // Called once per pass while the application is inactive, so an idle game need not spin a core.
    virtual void Idle() {}
};
