#pragma once
// Animation files ("Data\Animations") and the task that plays one of their tracks on a render object.
//
// File: int32 track count (nothing follows when it is 0 or less), then per track a string (the name of the
// object it moves, lower-cased when read), an int32 key count and the keys. A key is a float32 duration (the
// seconds from this key to the next) and a matrix as 12 float32 in the column layout of
// MatrixFromFileColumns. Integers and floats are little-endian; a string is an int32 length and its bytes.

#include "core/Math.h"
#include "core/Task.h"

#include <string>
#include <unordered_map>
#include <vector>

class CPFileReader;
class CPFileWriter;
class CPRenderObject;

// ---------------------------------------------------------------------------------------------------------
// The file as records (for the tools and for the loader below)

struct PAnimationKey
{
    float duration = 0.0f;
    float values[12] = {}; // as stored; MatrixFromFileColumns makes the matrix
};

struct PAnimationTrack
{
    std::string name;
    std::vector<PAnimationKey> keys;
};

struct PAnimationFile
{
    std::vector<PAnimationTrack> tracks; // in file order; names may repeat
};

inline constexpr size_t kAnimationKeySize = 13 * 4;

// Reads the tracks that are complete. Answers false when the data ended early or a count was negative or
// larger than the bytes left: the tracks read before it are kept, the broken one is dropped, and the reader
// is left at the end of its data (overrun).
bool ParseAnimationFile(CPFileReader& reader, PAnimationFile& file);
// Appends the file's bytes to `writer`.
void WriteAnimationFile(const PAnimationFile& file, CPFileWriter& writer);

// ---------------------------------------------------------------------------------------------------------
// Playing a track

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

// Track name -> track. Each table holds tracks of its own; loading a file twice gives separate tracks.
using PAnimationTable = std::unordered_map<std::string, RefPtr<CPPartAnimation>>;

// One track per name (a later track with the same name replaces an earlier one), not bound to any object.
PAnimationTable MakeAnimationTable(const PAnimationFile& file);
// Reads an animation file from `reader`; a truncated file gives the tracks complete before the cut.
PAnimationTable ReadAnimationTable(CPFileReader& reader);
// Loads "Data\Animations\" + fileName. A file that can't be read gives an empty table (the file layer logs
// the missing file; nothing else is logged).
PAnimationTable LoadAnimationFile(const std::string& fileName);

// The position (fourth row) and the yaw, pitch and roll in radians of a matrix made as
// MatrixRotationYawPitchRoll(yaw, pitch, roll) x MatrixTranslation(position). False, leaving the outputs
// unspecified, when its upper 3x3 is not a rotation within `tolerance`.
bool DecomposeRigidMatrix(const PMatrix& m, PVector3& position, PVector3& yawPitchRoll,
                          float tolerance = 1e-4f);
