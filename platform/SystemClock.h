#pragma once
// The system's clock behind the global timer, and sleeping.

#include "core/Clock.h"

// The monotonic clock of the system: a counter in nanoseconds (frequency 1e9) and its millisecond tick.
IPClock& GetSystemClock();

// Sleeps the calling thread for about `milliseconds`.
void SleepMilliseconds(int milliseconds);
