/*
 * Reads and writes animation files as plain records, then turns the records into tables of
 * playable tracks, one CPPartAnimation per name. Loading goes through LoadAnimationFile,
 * ReadAnimationTable, ParseAnimationFile and MakeAnimationTable, and writing uses the same
 * records. DecomposeRigidMatrix separately splits a key matrix back into position and yaw, pitch
 * and roll.
 */
#include "resources/Animation.h"

#include "core/Strings.h" // Required for: AsciiLowered
#include "files/FileReader.h"
#include "files/FileWriter.h"

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------
// File records

bool ParseAnimationFile(CPFileReader& reader, PAnimationFile& file)
{
    file.tracks.clear();
    const int32_t trackCount = reader.ReadInt();
    // A zero or negative count skips the loop and answers true with no tracks.
    if (reader.IsOverrun())
        return false;
    for (int32_t t = 0; t < trackCount; ++t)
    {
        PAnimationTrack track;
        // Lower-casing makes names that differ only in ASCII case share one key in
        // MakeAnimationTable.
        track.name = AsciiLowered(reader.ReadString());
        int32_t keyCount = 0;
        if (!reader.ReadCount(kAnimationKeySize, keyCount))
            return false;
        // The count was checked against 52-byte keys first, so this resize is bounded by the data.
        track.keys.resize(static_cast<size_t>(keyCount));
        for (PAnimationKey& key : track.keys)
        {
            key.duration = reader.ReadFloat();
            for (float& v : key.values)
                v = reader.ReadFloat();
        }
        // Pushed only after its keys are read, so a failed count drops just this track.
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
    // The path joins with a backslash, as kAnimationFolder does.
    CPFileReader reader(std::string(kAnimationFolder) + "\\" + fileName);
    if (Failed(reader.Load()))
        return {};
    return ReadAnimationTable(reader);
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
    // Rebuilding and comparing rejects scale, shear or mirroring that the angles alone can't show;
    // written as !(<=), any NaN difference also fails.
    const PMatrix rebuilt = MatrixRotationYawPitchRoll(yaw, pitch, roll);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(rebuilt.m[r][c] - m.m[r][c]) <= tolerance))
                return false;
    return true;
}
