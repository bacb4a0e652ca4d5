#pragma once
// Animation files ("Data\Animations") and the tables of tracks made from them; a track is played on a render
// object by the task of scene/PartAnimation.h.
//
// File: int32 track count (nothing follows when it is 0 or less), then per track a string (the name of the
// object it moves, lower-cased when read), an int32 key count and the keys. A key is a float32 duration (the
// seconds from this key to the next) and a matrix as 12 float32 in the column layout of
// MatrixFromFileColumns. Integers and floats are little-endian; a string is an int32 length and its bytes.

#include "core/Math.h"
#include "scene/PartAnimation.h"

#include <string>
#include <unordered_map>
#include <vector>

class CPFileReader;
class CPFileWriter;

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
// Tables of tracks

// Track name -> track. Each table holds tracks of its own; loading a file twice gives separate tracks.
using PAnimationTable = std::unordered_map<std::string, RefPtr<CPPartAnimation>>;

// One track per name (a later track with the same name replaces an earlier one), not bound to any object.
PAnimationTable MakeAnimationTable(const PAnimationFile& file);
// Reads an animation file from `reader`; a truncated file gives the tracks complete before the cut.
PAnimationTable ReadAnimationTable(CPFileReader& reader);
inline constexpr const char* kAnimationFolder = "Data\\Animations";

// Loads "Data\Animations\" + fileName. A file that can't be read gives an empty table (the file layer logs
// the missing file; nothing else is logged).
PAnimationTable LoadAnimationFile(const std::string& fileName);

// The position (fourth row) and the yaw, pitch and roll in radians of a matrix made as
// MatrixRotationYawPitchRoll(yaw, pitch, roll) x MatrixTranslation(position). False, leaving the outputs
// unspecified, when its upper 3x3 is not a rotation within `tolerance`.
bool DecomposeRigidMatrix(const PMatrix& m, PVector3& position, PVector3& yawPitchRoll,
                          float tolerance = 1e-4f);
