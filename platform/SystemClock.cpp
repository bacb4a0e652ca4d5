/*
 * Wraps the system's monotonic clock as the program's IPClock, counting in nanoseconds, and sleeps
 * the caller with nanosleep.
 */
#include "platform/SystemClock.h"

#include <time.h> // Required for: clock_gettime(), nanosleep()

namespace
{
int64_t MonotonicNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class CPMonotonicClock final : public IPClock
{
public:
    bool QueryFrequency(int64_t& frequency) override
    {
        frequency = 1000000000;
        return true;
    }
    int64_t QueryCounter() override { return MonotonicNanoseconds(); }
    // Cast to 32 bits, the millisecond tick wraps to zero about every 49.7 days.
    uint32_t TickCount() override { return static_cast<uint32_t>(MonotonicNanoseconds() / 1000000); }
};
} // namespace

IPClock& GetSystemClock()
{
    static CPMonotonicClock clock;
    return clock;
}

void SleepMilliseconds(int milliseconds)
{
    // Splits milliseconds for nanosleep: 1500 gives 1 s and 500000000 ns.
    timespec ts{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
    nanosleep(&ts, nullptr);
}
