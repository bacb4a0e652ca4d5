/*
 * Reads and writes the level records of LevelFile.h in file order: the light count with the first
 * light, then the objects, then the splines with their segments. Every count read from the file
 * goes through BoundedCount, so a damaged count can never size a vector past what the remaining
 * bytes could hold. The readers answer false for a short or cut file and keep the records they
 * read whole. The writers put the same fields back in the same order, and write skipped lights
 * back as padding.
 */
#include "game/LevelFile.h"

#include "files/FileReader.h"
#include "files/FileWriter.h"

#include <algorithm>

namespace
{
// A count read from the file, trusted only as far as the bytes left can hold records of `minBytes` each.
// `cut` tells whether the file announced more records than it can hold.
int32_t BoundedCount(CPFileReader& reader, uint32_t minBytes, bool& cut)
{
    cut = false;
    const int32_t count = reader.ReadInt();
    // Zero or negative counts read as no records and are not reported as cut.
    if (count <= 0)
        return 0;
    // Example: a count of 10, 100 bytes left and minBytes 48 give a fit of 2, so cut is set and 2
    // records are read; the caller then answers false.
    const uint32_t fit = reader.GetRemaining() / minBytes;
    cut = static_cast<uint32_t>(count) > fit;
    return cut ? static_cast<int32_t>(fit) : count;
}

void ReadTransform(CPFileReader& reader, float transform[12])
{
    for (int i = 0; i < 12; ++i)
        transform[i] = reader.ReadFloat();
}

void ReadPoint(CPFileReader& reader, PSplinePoint& p)
{
    p.x = reader.ReadFloat();
    p.y = reader.ReadFloat();
    p.z = reader.ReadFloat();
}

void WriteTransform(CPFileWriter& writer, const float transform[12])
{
    for (int i = 0; i < 12; ++i)
        writer.WriteFloat(transform[i]);
}

void WritePoint(CPFileWriter& writer, const PSplinePoint& p)
{
    writer.WriteFloat(p.x);
    writer.WriteFloat(p.y);
    writer.WriteFloat(p.z);
}
} // namespace

PSplinePoint StoreSplinePoint(PVector3 point)
{
    // Negating X turns the game's point into the file's mirrored one; SplinePointOf negates it
    // again, so the two functions are inverses.
    return {-point.x, point.y, point.z};
}

PVector3 SplinePointOf(const PSplinePoint& stored)
{
    return {-stored.x, stored.y, stored.z};
}

bool ReadSplineRecord(CPFileReader& reader, PSplineRecord& record)
{
    record = PSplineRecord{};
    record.header = reader.ReadString();
    record.loop = reader.ReadInt();
    bool cut = false;
    // 48 bytes per segment: four points of three float32 each.
    const int32_t count = BoundedCount(reader, kSplineSegmentBytes, cut);
    record.segments.resize(static_cast<size_t>(count));
    for (PSplineSegmentRecord& segment : record.segments)
    {
        ReadPoint(reader, segment.start);
        ReadPoint(reader, segment.end);
        ReadPoint(reader, segment.control1);
        ReadPoint(reader, segment.control2);
    }
    // Segments read before the data ended stay in the record even when this answers false.
    return !reader.IsOverrun() && !cut;
}

bool ReadLevelFile(CPFileReader& reader, PLevelFile& level)
{
    level = PLevelFile{};
    level.lightCount = reader.ReadInt();
    if (level.lightCount >= 1)
    {
        level.light.colour = static_cast<uint32_t>(reader.ReadInt());
        ReadTransform(reader, level.light.transform);
        // Set only when the colour and all 12 transform floats were there.
        level.hasLight = !reader.IsOverrun();
        // Lights after the first are skipped as fixed 28-byte blocks, so a count of 3 skips 56
        // bytes.
        reader.Skip(size_t(level.lightCount - 1) * kIgnoredLightBytes);
    }
    if (reader.IsOverrun())
        return false;

    // An object record is at least a length (4 bytes) and a transform (48 bytes).
    bool cut = false;
    const int32_t objects = BoundedCount(reader, 4 + 48, cut);
    for (int32_t i = 0; i < objects; ++i)
    {
        PLevelObject object;
        object.name = reader.ReadString();
        ReadTransform(reader, object.transform);
        // An object cut short by the end of the data is dropped, not pushed.
        if (reader.IsOverrun())
            return false;
        level.objects.push_back(std::move(object));
    }
    // Objects read up to the bounded count are kept before this answers false.
    if (cut)
        return false;

    // A spline record is at least a header length, the loop flag and the segment count.
    const int32_t splines = BoundedCount(reader, 12, cut);
    for (int32_t i = 0; i < splines; ++i)
    {
        PSplineRecord spline;
        const bool whole = ReadSplineRecord(reader, spline);
        // A spline that ran past the data is dropped.
        if (reader.IsOverrun())
            return false;
        level.splines.push_back(std::move(spline));
        // A spline whose own segment count was cut is kept with the segments it has, and reading
        // stops there.
        if (!whole)
            return false;
    }
    return !cut && !reader.IsOverrun();
}

void WriteSplineRecord(CPFileWriter& writer, const PSplineRecord& record)
{
    writer.WriteString(record.header);
    writer.WriteInt(record.loop);
    // The count comes from the vector, so it always matches the segments that follow.
    writer.WriteInt(static_cast<int32_t>(record.segments.size()));
    for (const PSplineSegmentRecord& segment : record.segments)
    {
        WritePoint(writer, segment.start);
        WritePoint(writer, segment.end);
        WritePoint(writer, segment.control1);
        WritePoint(writer, segment.control2);
    }
}

void WriteLevelFile(CPFileWriter& writer, const PLevelFile& level)
{
    // A kept light always writes a count of at least 1, because ReadLevelFile reads a light only
    // when the count is 1 or more.
    writer.WriteInt(level.hasLight ? std::max(level.lightCount, 1) : 0);
    if (level.hasLight)
    {
        writer.WriteInt(static_cast<int32_t>(level.light.colour));
        WriteTransform(writer, level.light.transform);
        // Each stored light past the first is padded to kIgnoredLightBytes, matching what
        // ReadLevelFile skips, so the stored count stays readable.
        for (int32_t i = 1; i < level.lightCount; ++i)
            for (uint32_t b = 0; b < kIgnoredLightBytes; ++b)
                writer.Write("", 1);
    }
    writer.WriteInt(static_cast<int32_t>(level.objects.size()));
    for (const PLevelObject& object : level.objects)
    {
        writer.WriteString(object.name);
        WriteTransform(writer, object.transform);
    }
    writer.WriteInt(static_cast<int32_t>(level.splines.size()));
    for (const PSplineRecord& spline : level.splines)
        WriteSplineRecord(writer, spline);
}
