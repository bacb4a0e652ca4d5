#include "platform/Signals.h"

#include "core/StopSignal.h"

#include <csignal>

namespace
{
constexpr int kStopSignals[] = {SIGTERM, SIGINT};

void OnStopSignal(int signal)
{
    if (StopSignalRaised())
    {
        // Asked before and still running: the player means it.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    RaiseStopSignal();
}
} // namespace

void InstallStopSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // A read or a wait cut short by the signal goes on; the flag is looked at once a pass.
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals)
        sigaction(signal, &action, nullptr);
}

void RestoreStopSignalHandlers()
{
    for (int signal : kStopSignals)
        std::signal(signal, SIG_DFL);
}
