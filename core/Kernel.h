#pragma once
// The task kernel: the program's only main loop. Each pass takes at most one window message, updates every
// running task in ascending priority, then collects the objects released during the pass.

#include "core/Task.h"
#include "core/WindowMessage.h"

#include <functional>
#include <list>
#include <vector>

class CPKernel
{
public:
    CPKernel();
    ~CPKernel();
    CPKernel(const CPKernel&) = delete;
    CPKernel& operator=(const CPKernel&) = delete;

    // Starts the task and inserts it behind every task of lower or equal priority. False for a null task or
    // one whose Start refuses (already running); the lists are then unchanged.
    bool AddTask(RefPtr<CPTask> task);
    // Moves a running task to the suspended list (OnSuspend is called). Nothing when it isn't running.
    void SuspendTask(RefPtr<CPTask> task);
    // Moves a suspended task back into the running list by priority (OnResume, not Start, is called).
    void ResumeTask(RefPtr<CPTask> task);
    // Requests every running task to stop; suspended tasks are not touched.
    void KillAllTasks();
    // Runs the loop until it ends, then runs the exit steps. Answers 0.
    int32_t Execute();

    // Steps run once after the loop ends, in the order they were added.
    void AddExitStep(std::function<void()> step);
    void SetMessageSource(IPMessageSource* source) { m_messages = source; }

    void SetWindow(void* window) { m_window = window; }
    void* GetWindow() const { return m_window; }
    void SetInstance(void* instance) { m_instance = instance; }
    void* GetInstance() const { return m_instance; }

    // Running tasks in update order (for inspection; entries suspended during a pass are left out).
    std::vector<CPTask*> GetRunningTasks() const;
    std::vector<CPTask*> GetSuspendedTasks() const;
    bool IsRunning(const CPTask* task) const;
    bool IsSuspended(const CPTask* task) const;
    int32_t GetPassCount() const { return m_passCount; }

    // One update pass over the running list (step 5 of the loop), without messages or collection.
    void RunPass();

private:
    struct Entry
    {
        RefPtr<CPTask> task;
        bool removed = false; // taken out during a pass; erased when the pass reaches it or ends
    };

    void InsertByPriority(RefPtr<CPTask> task);
    // The pass of an inactive game: only the tasks that run while inactive, in priority order.
    void RunInactivePass();
    size_t CountRunning() const;
    void RemoveStopRequested();
    void PurgeRemoved();

    void* m_window = nullptr;
    void* m_instance = nullptr;
    IPMessageSource* m_messages = nullptr;
    std::list<Entry> m_running;
    std::list<RefPtr<CPTask>> m_suspended;
    std::vector<std::function<void()>> m_exitSteps;
    bool m_inPass = false;
    int32_t m_passCount = 0;
};

extern CPKernel* g_pKernel;

// The application-active flag: false while the main window is minimised or deactivated.
extern bool g_appActive;
