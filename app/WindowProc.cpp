#include "app/WindowProc.h"

#include "core/GlobalTimer.h"
#include "core/Kernel.h"
#include "core/Log.h"
#include "Input/NInput.h"
#include "platform/MainWindow.h"
#include "platform/MessagePump.h"
#include "Render/PRender.h"

namespace
{
PWindowState g_windowState;

void SuspendTimer()
{
    if (g_pKernel)
        g_pKernel->SuspendTask(RefPtr<CPTask>(g_pGlobalTimer));
    g_appActive = false;
    // The kernel runs no task while the game is inactive, so the input task can't give the mouse back itself.
    if (g_pInput)
        g_pInput->ReleaseDevices();
}

void ResumeTimer()
{
    if (g_pKernel)
        g_pKernel->ResumeTask(RefPtr<CPTask>(g_pGlobalTimer));
    g_appActive = true;
}
} // namespace

void MainWindowProcedure(const PWindowMessage& message)
{
    switch (message.type)
    {
    case PMessageType::Close:
    case PMessageType::Destroy:
        if (g_pMessagePump)
            g_pMessagePump->PostQuitMessage();
        if (g_pKernel)
            g_pKernel->KillAllTasks();
        break;
    case PMessageType::Size:
    case PMessageType::Activate:
    {
        g_windowState = NextWindowState(g_windowState, message);
        // A window restored, resized or given the focus may have lost what the device drew into.
        const bool back = message.type == PMessageType::Size ? g_windowState.shown : g_windowState.focused;
        if (back && g_pRender)
            g_pRender->ResetDevice();
        // A window given the focus while minimised, or restored without the focus, stays idle.
        if (IsWindowActive(g_windowState))
            ResumeTimer();
        else if (!back)
            SuspendTimer();
        break;
    }
    case PMessageType::SetCursor:
        HideSystemCursor();
        break;
    case PMessageType::ToggleFullScreen:
        if (GetMainWindow() && !IsHeadlessVideo())
        {
            // The window's resize reaches the renderer as a size message of its own.
            const bool fullScreen = SetMainWindowFullScreen(!IsMainWindowFullScreen());
            LogMessage(kLogProgress, fullScreen ? "Alt+Enter: full screen\n" : "Alt+Enter: windowed\n");
        }
        break;
    case PMessageType::Quit:
        break;
    }
}

void ResetMainWindowState()
{
    g_windowState = PWindowState();
}
