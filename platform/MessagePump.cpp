#include "platform/MessagePump.h"

#include "core/StopSignal.h"
#include "platform/MainWindow.h"  // Required for: IsVideoStarted()
#include "platform/SystemClock.h" // Required for: SleepMilliseconds()

#include <SDL2/SDL.h>

CPMessagePump* g_pMessagePump = nullptr;

namespace
{
PInputEventReader g_inputEventReader;

void ToMessages(const SDL_Event& event, std::deque<PWindowMessage>& out)
{
    if (event.type == SDL_QUIT)
    {
        // The system asked the program to end (a signal, a session logout): treat it as closing the window.
        out.push_back({PMessageType::Close, 0});
        return;
    }
    if (event.type != SDL_WINDOWEVENT)
        return;
    switch (event.window.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        out.push_back({PMessageType::Close, 0});
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        out.push_back({PMessageType::Size, kSizeMinimized});
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        out.push_back({PMessageType::Size, kSizeHidden});
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        out.push_back({PMessageType::Size, kSizeMaximized});
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        out.push_back({PMessageType::Size, kSizeRestored});
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.push_back({PMessageType::Activate, 1});
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out.push_back({PMessageType::Activate, 0});
        break;
    case SDL_WINDOWEVENT_ENTER:
        out.push_back({PMessageType::SetCursor, 0});
        break;
    default:
        break;
    }
}
} // namespace

bool IsFullScreenToggle(int32_t scancode, uint32_t modifiers)
{
    return (scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER) &&
           (modifiers & KMOD_ALT) != 0;
}

void SetInputEventReader(PInputEventReader reader)
{
    g_inputEventReader = std::move(reader);
}

CPMessagePump::CPMessagePump(PWindowProcedure procedure) : m_procedure(std::move(procedure))
{
    g_pMessagePump = this;
}

CPMessagePump::~CPMessagePump()
{
    if (g_pMessagePump == this)
        g_pMessagePump = nullptr;
}

void CPMessagePump::Pump()
{
    if (!IsVideoStarted())
        return;
    SDL_PumpEvents();
    SDL_Event events[64];
    int n = 0;
    while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        for (int i = 0; i < n; ++i)
            Take(events[i]);
}

void CPMessagePump::Take(const SDL_Event& event)
{
    if (event.type == SDL_QUIT || event.type == SDL_WINDOWEVENT)
    {
        ToMessages(event, m_queue);
        return;
    }
    // Keyboard, mouse, controllers and touch; everything else (display, clipboard, audio devices ...) is
    // nobody's here and is dropped.
    if (event.type < SDL_KEYDOWN || event.type >= SDL_CLIPBOARDUPDATE)
        return;
    const bool forWindow =
        event.type == SDL_KEYDOWN && IsFullScreenToggle(event.key.keysym.scancode, event.key.keysym.mod);
    // Alt+Enter is the window's own key, as a window system's menu keys are; holding it doesn't repeat.
    if (forWindow && !event.key.repeat)
        m_queue.push_back({PMessageType::ToggleFullScreen, 0});
    if (g_inputEventReader)
        g_inputEventReader(event, forWindow);
}

bool CPMessagePump::PeekMessage(PWindowMessage& message)
{
    ++m_peeks;
    if (StopSignalRaised() && !m_stopSignalSeen)
    {
        // Ended from outside: the same as the player closing the window.
        m_stopSignalSeen = true;
        m_queue.push_front({PMessageType::Close, 0});
    }
    if (m_closeAfter >= 0 && m_peeks > m_closeAfter)
    {
        m_closeAfter = -1;
        m_queue.push_front({PMessageType::Close, 0});
    }
    Pump();
    if (m_queue.empty())
        return false;
    message = m_queue.front();
    m_queue.pop_front();
    return true;
}

void CPMessagePump::DispatchMessage(const PWindowMessage& message)
{
    if (m_procedure)
        m_procedure(message);
}

void CPMessagePump::Idle()
{
    // Long enough that an idle game costs next to nothing, short enough that the music's stream (a good part
    // of a second queued) is fed in time and a stop signal is seen at once.
    constexpr int kWaitMilliseconds = 50;
    if (IsVideoStarted())
        SDL_WaitEventTimeout(nullptr, kWaitMilliseconds);
    else
        SleepMilliseconds(kWaitMilliseconds);
}

void CPMessagePump::PostQuitMessage()
{
    m_queue.push_back({PMessageType::Quit, 0});
}
