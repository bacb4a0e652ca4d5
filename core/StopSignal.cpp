/*
 * A single sig_atomic_t flag, set from the handler and read or cleared elsewhere.
 */
#include "core/StopSignal.h"

#include <csignal>

namespace
{
volatile std::sig_atomic_t g_stopSignal = 0;
} // namespace

void RaiseStopSignal()
{
    g_stopSignal = 1;
}

bool StopSignalRaised()
{
    return g_stopSignal != 0;
}

void ClearStopSignal()
{
    g_stopSignal = 0;
}
