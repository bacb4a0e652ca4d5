/*
 * Tests CPGameProgress, which keeps a ten-entry high-score table and the last level reached.
 * Covered are where a score would rank, how ShiftDown makes room for it, how out-of-range indices
 * are ignored, and how the scrambled save file Data/game.dat is written and read. The tests that
 * read the file let the changing object go out of scope first, and a load that fails leaves the
 * defaults in place.
 */
#include "app/Progress.h"
#include "files/FileWriter.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Runs each test in a scratch game directory with a Data folder.
class ProgressTest : public CPScratchDirTest
{
protected:
    void SetUp() override
    {
        CPScratchDirTest::SetUp();
        // The Data folder is made only when the scratch directory was set up, since a fatal
        // failure there leaves nowhere to make it.
        if (!HasFatalFailure())
            std::filesystem::create_directory("Data");
    }
};

TEST_F(ProgressTest, FindPositionOnDefaultTable)
{
    CPGameProgress progress;
    const struct
    {
        int32_t score;
        int position;
    } cases[] = {{100031, 0}, {100030, 1}, {756, 9}, {755, -1}, {0, -1}, {43601, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(progress.FindPosition(c.score), c.position) << c.score;
}

TEST_F(ProgressTest, ShiftDownMakesRoomAndKeepsTheOldEntryUntilSet)
{
    CPGameProgress progress;
    std::string names[10];
    int32_t scores[10];
    for (int i = 0; i < 10; ++i)
        progress.GetEntry(i, names[i], scores[i]);

    progress.ShiftDown(3);
    std::string name;
    int32_t score = 0;
    for (int i = 0; i < 10; ++i)
    {
        progress.GetEntry(i, name, score);
        // After ShiftDown(3) entries 0 to 3 are unchanged, with entry 3 still holding its old
        // value until it is set. Entries 4 to 9 hold the old 3 to 8, so the old tenth entry drops
        // off.
        const int from = i <= 3 ? i : i - 1;
        EXPECT_EQ(name, names[from]) << i;
        EXPECT_EQ(score, scores[from]) << i;
    }
    progress.SetEntry(3, "NEW", 50000);
    progress.GetEntry(3, name, score);
    EXPECT_EQ(name, "NEW");
    EXPECT_EQ(score, 50000);
}

TEST_F(ProgressTest, OutOfRangeIndicesTouchNothing)
{
    CPGameProgress progress;
    std::string name = "keep";
    int32_t score = 7;
    for (int index : {-1, 10, 1000000})
    {
        EXPECT_FALSE(progress.GetEntry(index, name, score));
        progress.SetEntry(index, "BAD", 1);
        progress.ShiftDown(index);
    }
    // Shifting down at the last index leaves entry 9 at 755, and the file check below shows no
    // save happened.
    progress.ShiftDown(9);
    EXPECT_EQ(name, "keep");
    EXPECT_EQ(progress.FindPosition(100031), 0);
    progress.GetEntry(9, name, score);
    EXPECT_EQ(score, 755);
    EXPECT_FALSE(std::filesystem::exists("Data/game.dat")); // nothing changed, nothing saved
}

TEST_F(ProgressTest, SaveAndLoadRoundTripScrambled)
{
    {
        CPGameProgress progress;
        progress.SetEntry(0, "\xC8\xE2\xE0\xED", 123456); // a Cyrillic name in code page 1251
        progress.SetLastLevel(4);
    }
    const std::string bytes = ReadDiskFile("Data/game.dat");
    EXPECT_EQ(bytes.size(), 4u + 4 + 4 + 4 + 9 * 11);
    // "MAX", a default name, isn't found in the bytes, so names are not stored as plain text.
    EXPECT_EQ(bytes.find("MAX"), std::string::npos);

    CPGameProgress loaded;
    ASSERT_TRUE(loaded.Load());
    std::string name;
    int32_t score = 0;
    loaded.GetEntry(0, name, score);
    EXPECT_EQ(name, "\xC8\xE2\xE0\xED");
    EXPECT_EQ(score, 123456);
    loaded.GetEntry(1, name, score);
    EXPECT_EQ(name, "MAX");
    EXPECT_EQ(loaded.GetLastLevel(), 4);
}

TEST_F(ProgressTest, TruncatedOrGarbageFileLeavesDefaults)
{
    {
        CPGameProgress progress;
        progress.SetEntry(0, "TOP", 999999);
    }
    const std::string good = ReadDiskFile("Data/game.dat");
    // A valid file cut short by one byte, its first three bytes, 200 bytes of 0xFF, and an empty
    // file are each refused. The defaults stay: a top score of 100030 and level 0.
    const std::string bad[] = {good.substr(0, good.size() - 1), good.substr(0, 3), std::string(200, '\xFF'),
                               ""};
    for (const std::string& bytes : bad)
    {
        WriteDiskFile("Data/game.dat", bytes);
        CPGameProgress progress;
        EXPECT_FALSE(progress.Load());
        std::string name;
        int32_t score = 0;
        progress.GetEntry(0, name, score);
        EXPECT_EQ(score, 100030);
        EXPECT_EQ(progress.GetLastLevel(), 0);
    }
}
} // namespace
