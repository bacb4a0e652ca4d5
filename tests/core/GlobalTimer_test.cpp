/*
 * Tests CPGlobalTimer against a fake IPClock whose readings each test sets by hand between calls.
 * The timer reads the clock on Start, on OnResume and on each Update, and publishes the frame's
 * results in the shared globals g_deltaTime, g_totalTime and g_frameCounter. When QueryFrequency
 * reports a counter, the timer works from counter differences over the frequency. When it reports
 * none, the timer falls back to the millisecond tick count. SetFixedDelta replaces the measured
 * time, and TearDown clears it, since it outlives any one timer.
 */
#include "core/GlobalTimer.h"
#include "core/Clock.h"

#include <gtest/gtest.h>

namespace
{
class CPFakeClock : public IPClock
{
public:
    bool QueryFrequency(int64_t& frequency) override
    {
        frequency = this->frequency;
        // Writes the frequency even when it reports no counter, so only `hasCounter` chooses the
        // timer's path.
        return hasCounter;
    }
    int64_t QueryCounter() override { return counter; }
    uint32_t TickCount() override { return ticks; }

    bool hasCounter = true;
    int64_t frequency = 1000000;
    int64_t counter = 0;
    uint32_t ticks = 0;
};

class GlobalTimerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The fixed delta is set through a static call and outlives the timer, so it would leak
        // into the tests that follow.
        CPGlobalTimer::SetFixedDelta(0.0f);
        // Frees the timers made with MakeRef, so no timer from one test is still alive in the
        // next.
        DestroyAllObjects(false);
    }
    CPFakeClock clock;
};

TEST_F(GlobalTimerTest, CounterPathMeasuresDifferenceOverFrequency)
{
    RefPtr<CPGlobalTimer> timer = MakeRef<CPGlobalTimer>(clock);
    clock.counter = 5000000;
    ASSERT_TRUE(timer->Start());
    EXPECT_TRUE(timer->IsHighResolution());
    // 16667 counts at 1,000,000 counts per second is 0.016667 s, taken as both the delta and the
    // total after the first Update.
    clock.counter = 5016667;
    timer->Update();
    EXPECT_NEAR(g_deltaTime, 0.016667f, 1e-7);
    EXPECT_EQ(g_frameCounter, 1);
    EXPECT_NEAR(g_totalTime, 0.016667, 1e-7);
}

TEST_F(GlobalTimerTest, MillisecondPathWhenNoCounter)
{
    clock.hasCounter = false;
    // From 0xFFFFFFF0 to 0x10 the unsigned difference is 0x20, so the expected delta is 32 ms
    // (0.032 s) rather than a huge negative step.
    clock.ticks = 0xFFFFFFF0u; // the tick count wraps around between the two readings
    RefPtr<CPGlobalTimer> timer = MakeRef<CPGlobalTimer>(clock);
    timer->Start();
    EXPECT_FALSE(timer->IsHighResolution());
    clock.ticks = 0x10;
    timer->Update();
    EXPECT_FLOAT_EQ(g_deltaTime, 0.032f);
}

TEST_F(GlobalTimerTest, ResumeDoesNotCountSuspendedTime)
{
    RefPtr<CPGlobalTimer> timer = MakeRef<CPGlobalTimer>(clock);
    timer->Start();
    // Three seconds pass before OnResume. The following Update expects only the 1/50 s that came
    // after it (0.02), so OnResume must take a fresh reading.
    clock.counter += 3 * clock.frequency; // three seconds suspended
    timer->OnResume();
    clock.counter += clock.frequency / 50;
    timer->Update();
    EXPECT_FLOAT_EQ(g_deltaTime, 0.02f);
}

TEST_F(GlobalTimerTest, FrameCounterCountsUpdatesAndFixedDeltaReplacesClock)
{
    // With a fixed delta of 0.25, four Updates add up to exactly 1.0 s of total time, whatever
    // counter steps the clock reports.
    CPGlobalTimer::SetFixedDelta(0.25f);
    RefPtr<CPGlobalTimer> timer = MakeRef<CPGlobalTimer>(clock);
    timer->Start();
    for (int i = 0; i < 4; ++i)
    {
        clock.counter += 12345;
        timer->Update();
    }
    EXPECT_EQ(g_frameCounter, 4);
    EXPECT_FLOAT_EQ(g_deltaTime, 0.25f);
    EXPECT_DOUBLE_EQ(g_totalTime, 1.0);
}
} // namespace
