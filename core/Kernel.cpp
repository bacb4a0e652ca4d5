/*
 * Runs the task kernel. Running tasks sit in a list ordered by priority, and an entry suspended
 * during a pass is flagged instead of erased, so the iterator RunPass holds stays valid. Execute
 * takes at most one message per loop. It then runs a full pass, or while inactive it only clears
 * stopped tasks and runs the inactive pass, and it collects deleted objects. Once a quit arrives
 * it reads no more messages and ends when no task runs, then runs the exit steps in order.
 */
#include "core/Kernel.h"

#include "core/GlobalTimer.h" // Required for: g_deltaTime

#include <algorithm>
#include <cassert>

CPKernel* g_pKernel = nullptr;
bool g_appActive = true;

CPKernel::CPKernel()
{
    assert(!g_pKernel);
    g_pKernel = this;
}

CPKernel::~CPKernel()
{
    // The tasks are released while g_pKernel still names this kernel.
    m_suspended.clear();
    m_running.clear();
    if (g_pKernel == this)
        g_pKernel = nullptr;
}

bool CPKernel::AddTask(RefPtr<CPTask> task)
{
    if (!task || !task->Start())
        return false;
    InsertByPriority(std::move(task));
    return true;
}

void CPKernel::InsertByPriority(RefPtr<CPTask> task)
{
    const int32_t priority = task->GetPriority();
    // A task goes in before the first live entry of higher priority: adding 20 to 10, 20, 150 puts
    // it after the existing 20, so equal priorities keep their add order.
    auto it = std::find_if(m_running.begin(), m_running.end(),
                           [&](const Entry& e) { return !e.removed && e.task->GetPriority() > priority; });
    m_running.insert(it, Entry{std::move(task)});
}

void CPKernel::SuspendTask(RefPtr<CPTask> task)
{
    if (!task || !IsRunning(task.Get()))
        return;
    task->OnSuspend();
    for (auto it = m_running.begin(); it != m_running.end();)
    {
        if (it->task == task)
        {
            // Erasing now could invalidate the iterator of the running pass; the flagged entry is
            // erased when RunPass reaches it or when PurgeRemoved runs.
            if (m_inPass)
            {
                it->removed = true;
                ++it;
            }
            else
                it = m_running.erase(it);
        }
        else
            ++it;
    }
    m_suspended.push_back(std::move(task));
}

void CPKernel::ResumeTask(RefPtr<CPTask> task)
{
    if (!task || !IsSuspended(task.Get()))
        return;
    task->OnResume();
    m_suspended.remove(task);
    InsertByPriority(std::move(task));
}

void CPKernel::KillAllTasks()
{
    // Nothing stops here: RunPass or RemoveStopRequested later calls Stop and erases each task.
    for (Entry& e : m_running)
        if (!e.removed)
            e.task->RequestStop();
}

void CPKernel::AddExitStep(std::function<void()> step)
{
    m_exitSteps.push_back(std::move(step));
}

size_t CPKernel::CountRunning() const
{
    return static_cast<size_t>(
        std::count_if(m_running.begin(), m_running.end(), [](const Entry& e) { return !e.removed; }));
}

bool CPKernel::IsRunning(const CPTask* task) const
{
    return std::any_of(m_running.begin(), m_running.end(),
                       [&](const Entry& e) { return !e.removed && e.task.Get() == task; });
}

bool CPKernel::IsSuspended(const CPTask* task) const
{
    return std::any_of(m_suspended.begin(), m_suspended.end(),
                       [&](const RefPtr<CPTask>& t) { return t.Get() == task; });
}

std::vector<CPTask*> CPKernel::GetRunningTasks() const
{
    std::vector<CPTask*> tasks;
    for (const Entry& e : m_running)
        if (!e.removed)
            tasks.push_back(e.task.Get());
    return tasks;
}

std::vector<CPTask*> CPKernel::GetSuspendedTasks() const
{
    std::vector<CPTask*> tasks;
    for (const RefPtr<CPTask>& t : m_suspended)
        tasks.push_back(t.Get());
    return tasks;
}

void CPKernel::RunPass()
{
    m_inPass = true;
    // std::list keeps iterators valid across insertions, so a task added during the pass behind the entry
    // being visited is visited in this same pass, and one added in front of it waits for the next pass.
    for (auto it = m_running.begin(); it != m_running.end();)
    {
        // A flagged entry was suspended, not stopped, so it is erased without Stop; a
        // stop-requested task gets Stop and no further Update.
        if (it->removed)
        {
            it = m_running.erase(it);
            continue;
        }
        CPTask* task = it->task.Get();
        if (task->IsStopRequested())
        {
            task->Stop();
            it = m_running.erase(it);
            continue;
        }
        task->Update();
        ++it;
    }
    m_inPass = false;
    PurgeRemoved();
}

void CPKernel::RunInactivePass()
{
    m_inPass = true;
    // Nothing is erased here; stop-requested tasks are skipped and left to RemoveStopRequested.
    for (Entry& e : m_running)
        if (!e.removed && !e.task->IsStopRequested() && e.task->RunsWhileInactive())
            e.task->Update();
    m_inPass = false;
    PurgeRemoved();
}

void CPKernel::PurgeRemoved()
{
    m_running.remove_if([](const Entry& e) { return e.removed; });
}

void CPKernel::RemoveStopRequested()
{
    for (auto it = m_running.begin(); it != m_running.end();)
    {
        if (it->removed || it->task->IsStopRequested())
        {
            if (!it->removed)
                it->task->Stop();
            it = m_running.erase(it);
        }
        else
            ++it;
    }
}

int32_t CPKernel::Execute()
{
    bool quit = false;
    for (;;)
    {
        if (quit && CountRunning() == 0)
            break;
        PWindowMessage message;
        if (!quit && m_messages && m_messages->PeekMessage(message))
        {
            if (message.type == PMessageType::Quit)
                quit = true;
            m_messages->DispatchMessage(message);
        }
        // This counts every loop, inactive ones included.
        ++m_passCount;

        // Running out of tasks ends the loop even without a quit message.
        if (CountRunning() == 0)
            break;
        if (!g_appActive)
        {
            g_deltaTime = 0.0f;
            // A quit that arrives while the window is inactive must still end the game: stop and remove
            // every task now, without updating any. Tasks that asked to stop go now too: when they were the
            // last, the game is over (it would otherwise wait for events no task will ever answer).
            if (quit)
                KillAllTasks();
            RemoveStopRequested();
            // After a quit every running task has already been stopped and removed, so the
            // inactive pass and Idle are skipped.
            if (!quit && CountRunning() > 0)
            {
                RunInactivePass();
                if (m_messages)
                    m_messages->Idle();
            }
            CollectDeletedObjects();
            continue;
        }
        RunPass();
        CollectDeletedObjects();
    }

    // The steps run only once the loop has ended, when no task is running any more.
    for (auto& step : m_exitSteps)
        step();
    return 0;
}
