#pragma once
// The clocks the global timer reads: a high-resolution counter and a millisecond tick count. The system's
// clock is in platform/SystemClock.h; tests give the timer clocks of their own.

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
