#pragma once
// A cooperative task of the kernel: one step of work per kernel pass, run in ascending priority.

#include "core/FramePhases.h"
#include "core/RefObject.h"

#include <cstdint>

enum PTaskKind : int32_t
{
    kTaskLevel = 1,
    kTaskInterface = 2,
    kTaskSystem = 3,
};

inline constexpr int32_t kDefaultTaskPriority = kPhaseDefault;

class CPTask : public CPRefObject
{
public:
    // Answers false when the task is running already; otherwise clears the stop request and starts it.
    virtual bool Start();
    virtual void OnSuspend() {}
    // One step of the task's work; called once per kernel pass while the task is running.
    virtual void Update() = 0;
    virtual void OnResume() {}
    // Requests removal and clears the running flag; the kernel removes the task at its next visit.
    virtual void Stop();
    // 1 level, 2 interface, 3 system.
    virtual int32_t GetKind() const = 0;
    // While the game is inactive (its window away) the kernel updates only the tasks that answer true here:
    // work that must not starve meanwhile, as a stream that feeds the sound device. Their pass sees a delta
    // time of 0.
    virtual bool RunsWhileInactive() const { return false; }

    bool IsRunning() const { return m_running; }
    bool IsStopRequested() const { return m_stopRequested; }
    void RequestStop() { m_stopRequested = true; }
    int32_t GetPriority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }

protected:
    CPTask() = default;

    bool m_running = false;
    bool m_stopRequested = false;
    int32_t m_priority = kDefaultTaskPriority;
};
