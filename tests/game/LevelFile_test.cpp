/*
 * Checks that WriteLevelFile and ReadLevelFile agree on one sample level, and that reading fails
 * without leaving half-read records when the bytes are cut short or promise more than they hold.
 * SampleLevel builds the level, Bytes serializes it into a writer's buffer, and each test hands
 * those bytes to a CPFileReader through LoadFromMemory, so no file on disk is involved.
 */
#include "game/LevelFile.h"

#include "files/FileReader.h"
#include "files/FileWriter.h"

#include <gtest/gtest.h>

namespace
{
// The level claims three lights but holds one light record, and it has two identical splines of
// one segment each, so the reader must skip the rest and count records correctly.
PLevelFile SampleLevel()
{
    PLevelFile level;
    level.lightCount = 3;
    level.hasLight = true;
    level.light.colour = 0x00FF8040;
    for (int i = 0; i < 12; ++i)
        level.light.transform[i] = static_cast<float>(i);
    PLevelObject rock;
    rock.name = "rock";
    rock.transform[0] = rock.transform[5] = rock.transform[10] = 1.0f;
    rock.transform[7] = -20.0f;
    level.objects = {rock, PLevelObject{"endlevel", {}}};
    PSplineRecord spline;
    spline.header = "enemy-3-2-1.5-1-0.25";
    spline.loop = 1;
    spline.segments.push_back({{0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    level.splines = {spline, spline};
    return level;
}

std::vector<uint8_t> Bytes(const PLevelFile& level)
{
    CPFileWriter writer("unused");
    WriteLevelFile(writer, level);
    return writer.GetBuffer();
}

TEST(LevelFile, RoundTripsAndSkipsTheIgnoredLights)
{
    const std::vector<uint8_t> bytes = Bytes(SampleLevel());
    // The expected length is the sum of fixed per-part sizes, so any change in the writer's layout
    // shows up here before the field checks.
    EXPECT_EQ(bytes.size(), 4u + 52 + 2 * 28 + 4 + 2 * (4 + 4 + 48) + 4 + 4 + 2 * (4 + 20 + 4 + 4 + 48));
    CPFileReader reader("unused");
    reader.LoadFromMemory(bytes.data(), bytes.size());
    PLevelFile level;
    ASSERT_TRUE(ReadLevelFile(reader, level));
    EXPECT_EQ(level.lightCount, 3);
    EXPECT_EQ(level.light.colour, 0x00FF8040u);
    // The last of the twelve transform floats coming back as 11 shows the whole light record was
    // read.
    EXPECT_EQ(level.light.transform[11], 11.0f);
    ASSERT_EQ(level.objects.size(), 2u);
    EXPECT_EQ(level.objects[0].name, "rock");
    EXPECT_EQ(level.objects[0].transform[7], -20.0f);
    ASSERT_EQ(level.splines.size(), 2u);
    EXPECT_EQ(level.splines[1].header, "enemy-3-2-1.5-1-0.25");
    EXPECT_EQ(level.splines[1].segments[0].control2.x, 2.0f);
    // Nothing left unread shows the reader consumed the skipped lights and every record.
    EXPECT_EQ(reader.GetRemaining(), 0u);
}

TEST(LevelFile, TruncatedOrLyingFilesKeepWhatWasReadWhole)
{
    const std::vector<uint8_t> bytes = Bytes(SampleLevel());
    // Every cut through the file: never a crash, never a half-read record.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        CPFileReader reader("unused");
        reader.LoadFromMemory(bytes.data(), cut);
        PLevelFile level;
        EXPECT_FALSE(ReadLevelFile(reader, level)) << cut;
        // Any object kept after a failure must carry its name, which is read whole.
        for (const PLevelObject& object : level.objects)
            EXPECT_FALSE(object.name.empty()) << cut;
    }

    // A count of objects far beyond the file allocates nothing for them.
    std::vector<uint8_t> lying = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    CPFileReader reader("unused");
    reader.LoadFromMemory(lying.data(), lying.size());
    PLevelFile level;
    EXPECT_FALSE(ReadLevelFile(reader, level));
    EXPECT_TRUE(level.objects.empty());
}
} // namespace
