#pragma once
// The task that plays one track of an animation file on a render object (resources/Animation.h reads the
// files and makes the tracks).

#include "core/Math.h"
#include "core/Task.h"

#include <string>
#include <vector>

class CPRenderObject;

// A task that moves one render object along a track of keys: each frame it blends the matrices of the two
// keys around the current time linearly, entry by entry, makes the result the object's local matrix and
// recomputes the object's world matrices. A pass plays the segments from key 0 to key n - 2 and then ends:
// a looping track starts over (the segment to the last key is never shown, so a seamless loop repeats its
// first key as its last-but-one), any other track stops itself. The target gets OnAnimationEnd each time.
//
// A track with fewer than three keys has no segment to play: its first update puts the target on key 0 (if
// there is one), gives the end notification once and stops, looping or not.
class CPPartAnimation : public CPTask
{
public:
    CPPartAnimation() = default;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPPartAnimation"; }
    void Update() override;
    int32_t GetKind() const override { return kTaskLevel; }

    // Replaces the keys; the shorter list sets the key count. Durations that are negative or not a number
    // count as 0; a matrix with a value that is not finite is replaced by the key before it (the identity for
    // the first key). The track is positioned at its start.
    void SetKeys(std::vector<PMatrix> matrices, std::vector<float> durations);
    // A new track with the same keys, positioned at its start, not looping and without a target.
    RefPtr<CPPartAnimation> CopyKeys() const;
    // The object moved; a back pointer, not counted. The object clears it when it is destroyed.
    void SetTarget(CPRenderObject* target) { m_target = target; }
    CPRenderObject* GetTarget() const { return m_target; }
    void SetLoop(bool loop) { m_loop = loop; }
    bool IsLooping() const { return m_loop; }

    // Positions the track `time` seconds from its start (walking past the end as an update would). The
    // target is moved by the next Update.
    void Seek(float time);

    int32_t GetKeyCount() const { return static_cast<int32_t>(m_durations.size()); }
    const std::vector<PMatrix>& GetMatrices() const { return m_matrices; }
    const std::vector<float>& GetDurations() const { return m_durations; }
    int32_t GetSegment() const { return m_segment; }
    float GetSegmentTime() const { return m_segmentTime; }

    // A frame longer than this many loops of a looping track drops the rest of its time.
    static constexpr int kMaxWrapsPerStep = 64;

private:
    // Moves through the segments while the time left exceeds the current segment's duration; handles the
    // end of a pass. Answers false when a pass without loop ended (the task is stopped).
    bool Walk();
    void NotifyEnd();
    void MoveTarget(const PMatrix& local);

    std::vector<PMatrix> m_matrices;
    std::vector<float> m_durations;
    CPRenderObject* m_target = nullptr;
    float m_segmentTime = 0.0f;
    int32_t m_segment = 0;
    bool m_loop = false;
    float m_loopDuration = 0.0f; // the durations of segments 0 ... n - 3: one loop
};
