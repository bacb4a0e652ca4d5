/*
 * Start and Stop only flip the flags that the kernel reads.
 */
#include "core/Task.h"

bool CPTask::Start()
{
    if (m_running)
        return false;
    m_stopRequested = false;
    m_running = true;
    return true;
}

void CPTask::Stop()
{
    m_stopRequested = true;
    m_running = false;
}
