#pragma once
// The frame clock: a task at priority 10 that publishes the frame delta time, the total time and the frame
// counter for every other task of the pass.

#include "core/Task.h"

#include <cstdint>
#include <functional>

class IPClock;

extern float g_deltaTime;     // seconds between the last two timer updates; 0 while the game is inactive
extern double g_totalTime;    // sum of all delta times since the timer started
extern int32_t g_frameCounter; // timer updates since the timer started

class CPGlobalTimer : public CPTask
{
public:
    // Reads `clock`, which must outlive the timer.
    explicit CPGlobalTimer(IPClock& clock);
    ~CPGlobalTimer() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPGlobalTimer"; }
    bool Start() override;
    void Update() override;
    void OnResume() override;
    void OnSuspend() override {}
    void Stop() override {}
    int32_t GetKind() const override { return kTaskSystem; }

    // A positive value replaces the measurement: every update reports exactly this many seconds.
    static void SetFixedDelta(float seconds);
    // A source of the frame times the game plays instead of the clock's (a replayed recording), asked at each
    // update: true with `seconds` set to the delta time of the pass about to run replaces the measured or
    // fixed one; false leaves it. Null removes the source.
    using PDeltaSource = std::function<bool(float& seconds)>;
    static void SetDeltaSource(PDeltaSource source);
    bool IsHighResolution() const { return m_highResolution; }

private:
    int64_t Now() const;

    IPClock& m_clock;
    bool m_highResolution = true;
    int64_t m_frequency = 0;
    int64_t m_lastReading = 0;
};

extern CPGlobalTimer* g_pGlobalTimer;
