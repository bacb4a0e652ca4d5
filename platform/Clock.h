#pragma once
// The clocks the global timer reads: a high-resolution counter and a millisecond tick count.

#include <cstdint>

class IPClock
{
public:
    virtual ~IPClock() = default;
    // Counts per second of the high-resolution counter; false when there is no such counter.
    virtual bool QueryFrequency(int64_t& frequency) = 0;
    virtual int64_t QueryCounter() = 0;
    // Milliseconds since an arbitrary start; wraps around like a 32-bit tick count.
    virtual uint32_t TickCount() = 0;
};

// The monotonic clock of the system: a counter in nanoseconds (frequency 1e9) and its millisecond tick.
IPClock& GetSystemClock();

// Sleeps the calling thread for about `milliseconds`.
void SleepMilliseconds(int milliseconds);
