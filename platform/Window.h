#pragma once
// The main window and the window-message source of the kernel, on SDL.

#include "core/WindowMessage.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

// Starts the video subsystem. With `headless`, SDL's offscreen driver gives real OpenGL and no visible
// window. Answers false (and fills `error`) when no video device can be opened.
bool InitVideo(bool headless, std::string* error = nullptr);
void ShutdownVideo();
bool IsHeadlessVideo();

struct PWindowOptions
{
    std::string title;
    int32_t width = 640;
    int32_t height = 480;
    // true: a normal window with caption and borders; false: borderless and full screen.
    bool framed = false;
};

// Creates and shows the main window (with an OpenGL surface). Answers the native handle, or null.
void* CreateMainWindow(const PWindowOptions& options, std::string* error = nullptr);
void DestroyMainWindow();
void* GetMainWindow();
// Size of the main window's drawable area in pixels (0, 0 when there is no window).
void GetMainWindowDrawableSize(int32_t& width, int32_t& height);
// Hides the system pointer over the main window.
void HideSystemCursor();
// Whether the main window covers the screen (false without a window).
bool IsMainWindowFullScreen();
// Switches the main window between full screen and a framed, resizable window; the window comes back at
// the size it had when it was last framed (at first the size it was made with). Nothing without a window
// or with --headless. Answers whether the window is full screen now.
bool SetMainWindowFullScreen(bool fullScreen);
// Whether a key (an SDL scancode) pressed with these modifiers (SDL's) is the full-screen switch: Enter or
// the keypad's Enter with Alt held. The window takes it; the game doesn't see that Enter.
bool IsFullScreenToggle(int32_t scancode, uint32_t modifiers);

using PWindowProcedure = std::function<void(const PWindowMessage&)>;

// The kernel's message source on SDL's event queue: window events become window messages, one per kernel
// pass; keyboard and mouse events never wait here (the input task reads device state), except Alt+Enter,
// which becomes the ToggleFullScreen message.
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
    void Pump();

    PWindowProcedure m_procedure;
    std::deque<PWindowMessage> m_queue;
    int32_t m_closeAfter = -1;
    int32_t m_peeks = 0;
    // A stop signal was turned into a close already.
    bool m_stopSignalSeen = false;
};

extern CPMessagePump* g_pMessagePump;
