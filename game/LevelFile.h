#pragma once
// The records of a level file ("Data\Levels\<name>"), as stored: the light, the objects by definition name
// with their transforms, the splines with their segments. Shared by the level loader and the level tool.
//
// A transform is 12 float32: three rows of four numbers of an affine map in column-vector form (x' = a x +
// b y + c z + d, then y', then z'). Level files store points and transforms mirrored in X: the loader and the
// tool undo it; these records keep the file's numbers as they are.

#include "core/Math.h"

#include <cstdint>
#include <string>
#include <vector>

class CPFileReader;
class CPFileWriter;

struct PLevelLight
{
    uint32_t colour = 0; // 0x..RRGGBB, the top byte unused
    float transform[12] = {};
};

struct PLevelObject
{
    std::string name; // definition name without ".rdf"
    float transform[12] = {};
};

struct PSplinePoint
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A spline point as the game reads it from the stored one (mirrored in X), and back.
PSplinePoint StoreSplinePoint(PVector3 point);
PVector3 SplinePointOf(const PSplinePoint& stored);

// Stored in the order start point, end point, first control point, second control point.
struct PSplineSegmentRecord
{
    PSplinePoint start, end, control1, control2;
};

struct PSplineRecord
{
    // Six fields joined by "-": definition name, clone count, spacing, speed, orientation mode, phase step.
    std::string header;
    int32_t loop = 0;
    std::vector<PSplineSegmentRecord> segments;
};

// The fields of a spline record's header, as ParseSplineHeader (game/Spline.h) reads them.
struct PSplineHeader
{
    std::string definition; // the clones' definition name, without ".rdf"
    int32_t count = 0;      // clones
    float spacing = 0.0f;   // path distance between consecutive clones
    float speed = 0.0f;     // path distance per second
    int32_t orientation = 0;
    float phaseStep = 0.0f; // animation phase between consecutive clones
};

// How clones face while they fly.
enum PSplineOrientation : int32_t
{
    kOrientFixed = 0, // facing down; so does any mode not listed here
    kOrientAlongPath = 1,
    kOrientTurnFast = 2, // toward the player, 2.5 rad/s
    kOrientTurnSlow = 3, // toward the player, 0.5 rad/s
};

struct PLevelFile
{
    int32_t lightCount = 0; // as stored; only the first light is kept
    bool hasLight = false;
    PLevelLight light;
    std::vector<PLevelObject> objects;
    std::vector<PSplineRecord> splines;
};

// Byte sizes of the records that have a fixed size.
inline constexpr uint32_t kIgnoredLightBytes = 28;
inline constexpr uint32_t kSplineSegmentBytes = 48;

// Reads one spline record. False when the data ends first (the record then holds what was read; no count is
// trusted beyond the bytes left).
bool ReadSplineRecord(CPFileReader& reader, PSplineRecord& record);
// Reads a whole level file. False when the data ends before the counts say it should; what was read whole
// is kept.
bool ReadLevelFile(CPFileReader& reader, PLevelFile& level);

void WriteSplineRecord(CPFileWriter& writer, const PSplineRecord& record);
void WriteLevelFile(CPFileWriter& writer, const PLevelFile& level);
