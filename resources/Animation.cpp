#include "resources/Animation.h"

#include "core/GlobalTimer.h" // Required for: g_deltaTime
#include "core/Strings.h"     // Required for: AsciiLowered
#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "scene/RenderObject.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------
// File records

bool ParseAnimationFile(CPFileReader& reader, PAnimationFile& file)
{
    file.tracks.clear();
    const int32_t trackCount = reader.ReadInt();
    if (reader.IsOverrun())
        return false;
    for (int32_t t = 0; t < trackCount; ++t)
    {
        PAnimationTrack track;
        track.name = AsciiLowered(reader.ReadString());
        int32_t keyCount = 0;
        if (!reader.ReadCount(kAnimationKeySize, keyCount))
            return false;
        track.keys.resize(static_cast<size_t>(keyCount));
        for (PAnimationKey& key : track.keys)
        {
            key.duration = reader.ReadFloat();
            for (float& v : key.values)
                v = reader.ReadFloat();
        }
        file.tracks.push_back(std::move(track));
    }
    return true;
}

void WriteAnimationFile(const PAnimationFile& file, CPFileWriter& writer)
{
    writer.WriteInt(static_cast<int32_t>(file.tracks.size()));
    for (const PAnimationTrack& track : file.tracks)
    {
        writer.WriteString(track.name);
        writer.WriteInt(static_cast<int32_t>(track.keys.size()));
        for (const PAnimationKey& key : track.keys)
        {
            writer.WriteFloat(key.duration);
            for (float v : key.values)
                writer.WriteFloat(v);
        }
    }
}

PAnimationTable MakeAnimationTable(const PAnimationFile& file)
{
    PAnimationTable table;
    for (const PAnimationTrack& track : file.tracks)
    {
        std::vector<PMatrix> matrices;
        std::vector<float> durations;
        matrices.reserve(track.keys.size());
        durations.reserve(track.keys.size());
        for (const PAnimationKey& key : track.keys)
        {
            matrices.push_back(MatrixFromFileColumns(key.values));
            durations.push_back(key.duration);
        }
        RefPtr<CPPartAnimation> animation = MakeRef<CPPartAnimation>();
        animation->SetKeys(std::move(matrices), std::move(durations));
        table[track.name] = std::move(animation);
    }
    return table;
}

PAnimationTable ReadAnimationTable(CPFileReader& reader)
{
    PAnimationFile file;
    ParseAnimationFile(reader, file);
    return MakeAnimationTable(file);
}

PAnimationTable LoadAnimationFile(const std::string& fileName)
{
    CPFileReader reader("Data\\Animations\\" + fileName);
    if (Failed(reader.Load()))
        return {};
    return ReadAnimationTable(reader);
}

// ---------------------------------------------------------------------------------------------------------
// Playing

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

bool DecomposeRigidMatrix(const PMatrix& m, PVector3& position, PVector3& yawPitchRoll, float tolerance)
{
    if (!IsFinite(m))
        return false;
    position = {m.m[3][0], m.m[3][1], m.m[3][2]};
    // Row 2 is (cos p sin y, -sin p, cos p cos y); column 1 of rows 0 and 1 is (sin r cos p, cos r cos p).
    const float sinPitch = std::clamp(-m.m[2][1], -1.0f, 1.0f);
    const float pitch = std::asin(sinPitch);
    float yaw = 0.0f;
    float roll = 0.0f;
    if (std::fabs(sinPitch) < 1.0f - 1e-6f)
    {
        yaw = std::atan2(m.m[2][0], m.m[2][2]);
        roll = std::atan2(m.m[0][1], m.m[1][1]);
    }
    else
    {
        // Pitch of +-90 degrees: yaw and roll turn about the same axis; all of it is taken as yaw.
        yaw = std::atan2(-m.m[0][2], m.m[0][0]);
    }
    yawPitchRoll = {yaw, pitch, roll};
    const PMatrix rebuilt = MatrixRotationYawPitchRoll(yaw, pitch, roll);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(rebuilt.m[r][c] - m.m[r][c]) <= tolerance))
                return false;
    return true;
}
