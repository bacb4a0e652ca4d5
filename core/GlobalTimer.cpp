/*
 * Runs the frame clock as a task. Start picks the high-resolution counter or the tick count and
 * resets the totals. Each Update turns the difference of two readings into g_deltaTime, lets a
 * fixed delta and then a delta source replace it, and adds the result to g_totalTime.
 */
#include "core/GlobalTimer.h"

#include "core/Clock.h"

float g_deltaTime = 0.0f;
double g_totalTime = 0.0;
int32_t g_frameCounter = 0;
CPGlobalTimer* g_pGlobalTimer = nullptr;

namespace
{
float g_fixedDelta = 0.0f;
CPGlobalTimer::PDeltaSource g_deltaSource;
} // namespace

void CPGlobalTimer::SetFixedDelta(float seconds) { g_fixedDelta = seconds > 0.0f ? seconds : 0.0f; }

void CPGlobalTimer::SetDeltaSource(PDeltaSource source) { g_deltaSource = std::move(source); }

CPGlobalTimer::CPGlobalTimer(IPClock& clock) : m_clock(clock)
{
    g_pGlobalTimer = this;
}

CPGlobalTimer::~CPGlobalTimer()
{
    if (g_pGlobalTimer == this)
        g_pGlobalTimer = nullptr;
}

int64_t CPGlobalTimer::Now() const
{
    return m_highResolution ? m_clock.QueryCounter() : static_cast<int64_t>(m_clock.TickCount());
}

bool CPGlobalTimer::Start()
{
    CPTask::Start();
    g_frameCounter = 0;
    g_totalTime = 0.0;
    // A failed query or a zero frequency falls back to the tick count, so Update never divides by
    // zero.
    m_highResolution = m_clock.QueryFrequency(m_frequency) && m_frequency > 0;
    if (!m_highResolution)
        g_deltaTime = 0.0f;
    m_lastReading = Now();
    return true;
}

void CPGlobalTimer::Update()
{
    ++g_frameCounter;
    const int64_t reading = Now();
    if (m_highResolution)
        g_deltaTime = static_cast<float>(static_cast<double>(reading - m_lastReading) / static_cast<double>(m_frequency));
    else
    {
        // The tick count is 32 bits wide; the difference of two readings survives its wrap-around.
        const auto elapsed = static_cast<int32_t>(static_cast<uint32_t>(reading) - static_cast<uint32_t>(m_lastReading));
        // Example: a last reading of 0xFFFFFFF0 and a new one of 0x00000010 give 0x20, which is 32
        // ms.
        g_deltaTime = static_cast<float>(static_cast<int64_t>(elapsed) * 0.001);
    }
    m_lastReading = reading;
    if (g_fixedDelta > 0.0f)
        g_deltaTime = g_fixedDelta;
    if (float seconds = 0.0f; g_deltaSource && g_deltaSource(seconds))
        g_deltaTime = seconds;
    g_totalTime += g_deltaTime;
}

// Without this, the first update after a resume would count the whole suspension as one delta.
void CPGlobalTimer::OnResume() { m_lastReading = Now(); }
