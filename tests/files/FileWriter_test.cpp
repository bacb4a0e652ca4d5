/*
 * Checks CPFileWriter in two stages: first the in-memory buffer encoding, then Save inside the
 * CPFilesTest scratch folder, reading the results back from disk. The save tests cover several
 * cases: a scrambled file that CPFileReader reads back, case-insensitive paths with backslashes,
 * permissions that carry over to a replaced file, and failures that report to the fixture's
 * `errors` log while leaving the old file intact. The last test covers RemoveStaleTemporaries,
 * which deletes leftover temporaries from processes that no longer exist.
 */
#include "files/FileWriter.h"

#include "files/FileReader.h"

#include "FilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>

namespace
{
// Copies the buffer into a std::string so EXPECT_EQ can compare it with literals that contain zero
// bytes.
std::string Bytes(const CPFileWriter& writer)
{
    return std::string(writer.GetBuffer().begin(), writer.GetBuffer().end());
}

// Files in the current folder other than the ones named: a save must leave no temporary file behind.
std::vector<std::string> OtherFiles(std::initializer_list<std::string> known)
{
    std::vector<std::string> others;
    // Lists only the top level of the current folder, not the folders inside it.
    for (const auto& entry : std::filesystem::directory_iterator("."))
    {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

TEST(FileWriterBuffer, EncodesLittleEndianAndStringsWithTheirLength)
{
    CPFileWriter writer("unused");
    writer.WriteString("abc");
    // The length 7 is passed explicitly because the literal contains zero bytes. A string is
    // stored as a 4-byte little-endian length (3) followed by its characters, with no terminator.
    EXPECT_EQ(Bytes(writer), std::string("\x03\x00\x00\x00"
                                         "abc",
                                         7));
    writer.WriteInt(-2);
    writer.WriteFloat(1.0f);
    writer.WriteString("");
    writer.Write("z", 1);
    // -2 is 0xFFFFFFFE in 32-bit two's complement, stored low byte first as FE FF FF FF. 1.0f is
    // 0x3F800000, stored as 00 00 80 3F. The empty string is only its zero length, and Write
    // appends the raw byte with no length. substr(7) skips the "abc" record checked above.
    EXPECT_EQ(Bytes(writer).substr(7), std::string("\xFE\xFF\xFF\xFF"
                                                   "\x00\x00\x80\x3F"
                                                   "\x00\x00\x00\x00"
                                                   "z",
                                                   13));
}

using FileWriterSave = CPFilesTest;

TEST_F(FileWriterSave, ScrambledSaveReadsBackAndCanBeRepeated)
{
    std::filesystem::create_directory("Data");
    CPFileWriter writer("Data\\game.dat", true);
    writer.WriteInt(7);
    writer.WriteString("ACE");
    writer.WriteInt(100030);
    ASSERT_EQ(writer.Save(), P_OK);
    const std::string first = ReadDiskFile("Data/game.dat");
    EXPECT_EQ(first.find("ACE"), std::string::npos) << "not readable as plain text";
    // A second save must produce the same bytes, so saving must not leave the buffer scrambled;
    // otherwise this save would scramble it twice.
    ASSERT_EQ(writer.Save(), P_OK);
    EXPECT_EQ(ReadDiskFile("Data/game.dat"), first) << "a second save scrambles the same bytes once";

    CPFileReader reader("Data\\game.dat", true);
    ASSERT_EQ(reader.Load(), P_OK);
    EXPECT_EQ(reader.ReadInt(), 7);
    EXPECT_EQ(reader.ReadString(), "ACE");
    EXPECT_EQ(reader.ReadInt(), 100030);
    EXPECT_EQ(OtherFiles({}), std::vector<std::string>{"Data"});
}

TEST_F(FileWriterSave, ReplacesAFileOfOtherCaseAndKeepsItsPermissions)
{
    WriteDiskFile("Data/Game.DAT", "old");
    chmod("Data/Game.DAT", 0640);
    // The lower-case path must resolve to the existing Data/Game.DAT and replace it, not create
    // Data/game.dat beside it, and the replacement keeps mode 0640.
    CPFileWriter writer("data\\game.dat");
    writer.Write("new", 3);
    ASSERT_EQ(writer.Save(), P_OK);
    EXPECT_EQ(ReadDiskFile("Data/Game.DAT"), "new");
    EXPECT_FALSE(std::filesystem::exists("Data/game.dat"));
    struct stat info = {};
    ASSERT_EQ(stat("Data/Game.DAT", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(FileWriterSave, MissingFolderFailsWithAMessage)
{
    CPFileWriter writer("Nowhere\\game.dat");
    writer.WriteInt(1);
    EXPECT_EQ(writer.Save(), P_FAIL);
    // The message keeps the path exactly as it was given, backslash included.
    EXPECT_EQ(errors, std::vector<std::string>{"File - Nowhere\\game.dat not found\n"});
}

// A write that fails halfway (here: the file size limit) must leave the old file whole and no temporary.
TEST_F(FileWriterSave, FailedWriteLeavesTheOldFileIntact)
{
    WriteDiskFile("config.cfg", "old contents");
    // Lowering the soft file-size limit to 16 bytes makes the 100-byte write fail partway. SIGXFSZ
    // is ignored so the write returns an error instead of killing the process.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    CPFileWriter writer("config.cfg");
    writer.Write(std::string(100, 'n').data(), 100);
    const PStatus status = writer.Save();

    // The limit and the handler are restored before any check, so a failing expectation cannot
    // leave the rest of the run limited.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(status, P_FAIL);
    EXPECT_EQ(ReadDiskFile("config.cfg"), "old contents");
    // A failed write reports the same "not found" message as a missing folder.
    EXPECT_EQ(errors, std::vector<std::string>{"File - config.cfg not found\n"});
    EXPECT_EQ(OtherFiles({"config.cfg"}), std::vector<std::string>{});
}

TEST_F(FileWriterSave, ReadOnlyFolderLeavesTheOldFileIntact)
{
    // Root ignores directory permissions, so the 0555 folder would not stop the save.
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not stop root";
    WriteDiskFile("Data/game.dat", "old");
    // Mode 0555 forbids creating or renaming entries in Data. It is reset to 0755 before the
    // checks so the file can be read and the scratch folder removed.
    chmod("Data", 0555);
    CPFileWriter writer("Data\\game.dat");
    writer.Write("new", 3);
    EXPECT_EQ(writer.Save(), P_FAIL);
    chmod("Data", 0755);
    EXPECT_EQ(ReadDiskFile("Data/game.dat"), "old");
}
} // namespace

namespace
{
TEST_F(FileWriterSave, StaleTemporariesOfGoneProcessesAreRemovedOthersKept)
{
    std::filesystem::create_directory("Data");
    // Uses the running process's own id, so this temporary belongs to a live process.
    const std::string ours = "game.dat." + std::to_string(getpid()) + ".4.tmp";
    const struct
    {
        std::string name;
        bool removed;
    } cases[] = {
        {"game.dat.999999999.0.tmp", true},                  // no process has that id
        {"game.dat.999999998.17.tmp", true},  {ours, false}, // this process's own save may be under way
        {"game.dat.1.0.tmp", false},                         // a process that runs
        {"game.dat.999999999.tmp", false},                   // not the shape of our temporaries
        {"game.dat.x.0.tmp", false},          {"game.dat.999999999.0.tmp.bak", false},
        {"other.dat.999999999.0.tmp", false}, {"game.dat", false},
    };
    for (const auto& c : cases)
        WriteDiskFile("Data/" + c.name, "x");
    // This directory has the shape of a stale temporary but must survive.
    std::filesystem::create_directory("Data/game.dat.999999997.0.tmp"); // only regular files go

    // Only the two regular files whose ids name no running process match, and the path is found
    // case-insensitively.
    EXPECT_EQ(RemoveStaleTemporaries("data\\GAME.DAT"), 2);
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists("Data/" + c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_directory("Data/game.dat.999999997.0.tmp"));
    EXPECT_EQ(RemoveStaleTemporaries("config.cfg"), 0); // nothing beside a file that isn't there
}
} // namespace
