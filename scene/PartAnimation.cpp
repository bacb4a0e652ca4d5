#include "scene/PartAnimation.h"

#include "core/GlobalTimer.h" // Required for: g_deltaTime
#include "scene/RenderObject.h"

#include <algorithm>

void CPPartAnimation::SetKeys(std::vector<PMatrix> matrices, std::vector<float> durations)
{
    const size_t n = std::min(matrices.size(), durations.size());
    matrices.resize(n);
    durations.resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        if (!(durations[i] >= 0.0f)) // negative or not a number
            durations[i] = 0.0f;
        if (!IsFinite(matrices[i]))
            matrices[i] = i > 0 ? matrices[i - 1] : PMatrix{};
    }
    m_matrices = std::move(matrices);
    m_durations = std::move(durations);
    m_loopDuration = 0.0f;
    for (size_t i = 0; i + 2 < n; ++i)
        m_loopDuration += m_durations[i];
    m_segment = 0;
    m_segmentTime = 0.0f;
}

RefPtr<CPPartAnimation> CPPartAnimation::CopyKeys() const
{
    // The keys were checked when they were set: they are taken as they are.
    RefPtr<CPPartAnimation> copy = MakeRef<CPPartAnimation>();
    copy->m_matrices = m_matrices;
    copy->m_durations = m_durations;
    copy->m_loopDuration = m_loopDuration;
    return copy;
}

void CPPartAnimation::NotifyEnd()
{
    if (m_target)
        m_target->OnAnimationEnd();
}

void CPPartAnimation::MoveTarget(const PMatrix& local)
{
    if (!m_target)
        return;
    m_target->SetLocalMatrix(local);
    m_target->UpdateTransform();
}

bool CPPartAnimation::Walk()
{
    const int32_t last = GetKeyCount() - 2; // the segment whose start ends a pass; at least 1 here
    int wraps = 0;
    while (m_segmentTime > m_durations[static_cast<size_t>(m_segment)])
    {
        m_segmentTime -= m_durations[static_cast<size_t>(m_segment)];
        ++m_segment;
        if (m_segment < last)
            continue;
        if (!m_loop)
        {
            m_segment = last;
            NotifyEnd();
            Stop();
            return false;
        }
        m_segment = 0;
        NotifyEnd();
        // A loop that takes no time, or a frame spanning many loops, would keep this walk going (for ever in
        // the first case): the rest of the frame's time is dropped and the track waits on key 0.
        if (m_loopDuration <= 0.0f || ++wraps >= kMaxWrapsPerStep)
            m_segmentTime = 0.0f;
    }
    return true;
}

void CPPartAnimation::Seek(float time)
{
    m_segmentTime = time;
    m_segment = 0;
    if (GetKeyCount() >= 3)
        Walk();
}

void CPPartAnimation::Update()
{
    if (GetKeyCount() < 3)
    {
        if (!m_matrices.empty())
            MoveTarget(m_matrices[0]);
        NotifyEnd();
        Stop();
        return;
    }

    m_segmentTime += g_deltaTime;
    Walk();

    // The segment's fraction, kept within the segment: a pass that ends with more time left than the last
    // segment lasts shows the last key rather than a pose beyond it.
    const size_t segment = static_cast<size_t>(m_segment);
    const float duration = m_durations[segment];
    float f = duration > 0.0f ? m_segmentTime / duration : (m_segmentTime > 0.0f ? 1.0f : 0.0f);
    if (!(f >= 0.0f))
        f = 0.0f;
    f = std::min(f, 1.0f);
    MoveTarget(MatrixLerp(m_matrices[segment], m_matrices[segment + 1], f));
}
