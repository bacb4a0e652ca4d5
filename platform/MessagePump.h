#pragma once
// The kernel's message source on SDL's event queue, and the one place SDL's events are read: window events
// become window messages, one per kernel pass; keyboard, mouse and controller events go straight to the
// input reader (they never wait in the queue, so a flood of motion can't hold up a close). Alt+Enter is the
// window's key: it becomes the ToggleFullScreen message, and the reader hears that its Enter is the window's.

#include "core/WindowMessage.h"

#include <cstdint>
#include <deque>
#include <functional>

union SDL_Event;

using PWindowProcedure = std::function<void(const PWindowMessage&)>;

// Takes one keyboard, mouse or controller event as the pump reads it; `forWindow` is true for a key press
// that belongs to the window (Alt+Enter), which the game must not see.
using PInputEventReader = std::function<void(const SDL_Event& event, bool forWindow)>;

// Whether a key (an SDL scancode) pressed with these modifiers (SDL's) is the full-screen switch: Enter or
// the keypad's Enter with Alt held.
bool IsFullScreenToggle(int32_t scancode, uint32_t modifiers);

// Sets the one reader of input events (an empty function: none; input events are dropped). The reader is
// program-wide, so it may be set before or after the pump is made.
void SetInputEventReader(PInputEventReader reader);

class CPMessagePump final : public IPMessageSource
{
public:
    explicit CPMessagePump(PWindowProcedure procedure);
    ~CPMessagePump() override;

    bool PeekMessage(PWindowMessage& message) override;
    void DispatchMessage(const PWindowMessage& message) override;
    void Idle() override;

    // Queues the quit message behind the messages already waiting.
    void PostQuitMessage();
    // After `passes` peeks (one per kernel pass), a close request arrives as if the player closed the window.
    void CloseAfterPasses(int32_t passes) { m_closeAfter = passes; }

private:
    // Reads every event SDL holds, in the order they arrived, and hands each to its reader.
    void Pump();
    void Take(const SDL_Event& event);

    PWindowProcedure m_procedure;
    std::deque<PWindowMessage> m_queue;
    int32_t m_closeAfter = -1;
    int32_t m_peeks = 0;
    // A stop signal was turned into a close already.
    bool m_stopSignalSeen = false;
};

extern CPMessagePump* g_pMessagePump;
