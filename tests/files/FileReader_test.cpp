/*
 * Tests CPFileReader, which loads a file's bytes from memory, the game archive or the disk and
 * reads little-endian values from them. A read never goes past the end: an overrun answers zeros,
 * sets a flag and leaves the position at the end. ReadCount refuses counts whose records cannot
 * fit. Load looks the lower-cased path up in the archive first and otherwise reads the disk,
 * resolving backslashes and case. LoadQuietly does the same without the messages. The CPFilesTest
 * fixture supplies a scratch folder and collects errors and log records.
 */
#include "files/FileReader.h"

#include "FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Encodes an int32 with the same helper the test archives use, so the reader sees the layout it
// expects.
std::string Int(int32_t value)
{
    std::string out;
    CPTestArchive::AppendInt(out, value);
    return out;
}

CPFileReader FromMemory(const std::string& bytes)
{
    CPFileReader reader("memory");
    reader.LoadFromMemory(bytes.data(), bytes.size());
    return reader;
}

TEST(FileReaderReads, TypedValuesAreLittleEndian)
{
    const float half = 0.5f;
    std::string floatBytes(4, '\0');
    std::memcpy(floatBytes.data(), &half, 4);
    // The layout is int -2, float 0.5, length 3 with "abc", length 0, then "xyz". 4 + 4 + 4 + 3 +
    // 4 = 19 bytes come before "xyz".
    CPFileReader reader = FromMemory(Int(-2) + floatBytes + Int(3) + "abc" + Int(0) + "xyz");
    EXPECT_EQ(reader.ReadInt(), -2);
    EXPECT_EQ(reader.ReadFloat(), 0.5f);
    EXPECT_EQ(reader.ReadString(), "abc");
    EXPECT_EQ(reader.ReadString(), "") << "length 0";
    EXPECT_EQ(reader.GetPosition(), 19u) << "length 0 advances by nothing";
    char rest[3];
    reader.Read(rest, 3);
    EXPECT_EQ(std::string(rest, 3), "xyz");
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_FALSE(reader.IsOverrun());
}

TEST(FileReaderReads, StringStopsAtTheFirstZeroButAdvancesByItsLength)
{
    // The length says 5 and a zero sits at index 2. The text stops at "ab", but all 5 bytes are
    // skipped, so the next int reads 7.
    CPFileReader reader = FromMemory(Int(5) + std::string("ab\0cd", 5) + Int(7));
    EXPECT_EQ(reader.ReadString(), "ab");
    EXPECT_EQ(reader.ReadInt(), 7);
}

// Past the end a read answers zeros, marks the overrun and leaves the position at the end for good.
TEST(FileReaderReads, ReadsPastTheEndAnswerZerosAndStayInside)
{
    const struct
    {
        const char* what;
        std::string bytes;
        std::function<void(CPFileReader&)> read;
    } cases[] = {
        {"int from 3 bytes", "\x01\x02\x03", [](CPFileReader& r) { EXPECT_EQ(r.ReadInt(), 0); }},
        {"float from 2 bytes", "\x01\x02", [](CPFileReader& r) { EXPECT_EQ(r.ReadFloat(), 0.0f); }},
        {"string longer than the data", Int(10) + "short",
         [](CPFileReader& r) { EXPECT_EQ(r.ReadString(), ""); }},
        {"string of negative length", Int(-1) + "data",
         [](CPFileReader& r) { EXPECT_EQ(r.ReadString(), ""); }},
        {"string of huge length", Int(0x7FFFFFFF), [](CPFileReader& r) { EXPECT_EQ(r.ReadString(), ""); }},
        {"bytes beyond the end", "\x05\x06\x07",
         [](CPFileReader& r)
         {
             // The buffer is prefilled with 'x' to show that bytes past the end are zeroed and not
             // left untouched.
             char out[4] = {'x', 'x', 'x', 'x'};
             r.Read(out, 4);
             EXPECT_EQ(std::string(out, 4), std::string(4, '\0'));
         }},
        {"empty data", "", [](CPFileReader& r) { EXPECT_EQ(r.ReadInt(), 0); }},
        {"skip beyond the end", "\x05\x06\x07", [](CPFileReader& r) { r.Skip(4); }},
        {"stop", "abc", [](CPFileReader& r) { r.Stop(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPFileReader reader = FromMemory(c.bytes);
        // Stop ends reading on purpose, so it is expected to look just like an overrun.
        c.read(reader);
        EXPECT_TRUE(reader.IsOverrun());
        // The position sits at the data's end after any overrun, whatever the failed read asked
        // for.
        EXPECT_EQ(reader.GetPosition(), c.bytes.size());
        EXPECT_EQ(reader.GetRemaining(), 0u);
        char byte = 'x';
        // The overrun lasts: a later one-byte read still answers zero, even after a failed read
        // that asked for nothing.
        reader.Read(&byte, 1);
        EXPECT_EQ(byte, '\0') << "later reads answer zeros too";
    }
}

TEST(FileReaderReads, SkipMovesPastBytesThatFit)
{
    CPFileReader reader = FromMemory("ab" + Int(9));
    // Skipping two bytes that fit moves past "ab" without an overrun.
    reader.Skip(2);
    EXPECT_EQ(reader.ReadInt(), 9);
    EXPECT_FALSE(reader.IsOverrun());
}

// A count is taken only when its records fit in the bytes after it; otherwise it is 0 and the reader stops.
TEST(FileReaderReads, CountsAreCheckedAgainstTheBytesLeft)
{
    const struct
    {
        const char* what;
        std::string bytes;
        size_t recordBytes;
        bool taken;
        int32_t count;
    } cases[] = {
        {"records that fit exactly", Int(2) + "12345678", 4, true, 2},
        {"no records", Int(0), 100, true, 0},
        {"one record too many", Int(3) + "12345678", 4, false, 0},
        {"negative", Int(-1) + "data", 1, false, 0},
        {"huge count of huge records", Int(0x7FFFFFFF) + "data", SIZE_MAX / 2, false, 0},
        {"count cut short", "\x01\x02", 1, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPFileReader reader = FromMemory(c.bytes);
        // Starts at -7 so that a refused count shows it was set to 0 and not left alone.
        int32_t count = -7;
        EXPECT_EQ(reader.ReadCount(c.recordBytes, count), c.taken);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(reader.IsOverrun(), !c.taken);
        // A taken count leaves the position just after its 4 bytes; a refused one stops the reader
        // at the end. For example, 3 records of 4 bytes need 12 bytes but only 8 remain, so that
        // count is refused. 0x7FFFFFFF records of SIZE_MAX / 2 bytes overflow a plain product but
        // must still be refused.
        EXPECT_EQ(reader.GetPosition(), c.taken ? 4u : c.bytes.size());
    }
}

TEST(FileReaderReads, DataIsNeverNull)
{
    CPFileReader reader("nothing");
    // A reader that was never loaded gives a non-null pointer, size 0 and empty text.
    EXPECT_NE(reader.GetData(), nullptr);
    EXPECT_EQ(reader.GetDataSize(), 0);
    EXPECT_EQ(reader.GetText(), "");
}

// Taking the data hands over every byte, whatever was read, and leaves the reader as before a Load.
TEST(FileReaderReads, TakeDataHandsOverTheBytesAndEmptiesTheReader)
{
    CPFileReader reader = FromMemory(std::string("\x01\x02\x03\x04\x05", 5));
    reader.ReadInt();
    // The earlier ReadInt does not matter: all five bytes are handed over.
    EXPECT_EQ(reader.TakeData(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(reader.GetDataSize(), 0);
    EXPECT_EQ(reader.GetPosition(), 0u);
    EXPECT_NE(reader.GetData(), nullptr);
    // After the hand-over the reader is empty, so the next read overruns.
    EXPECT_EQ(reader.ReadInt(), 0);
    EXPECT_TRUE(reader.IsOverrun());
}

using FileReaderLoad = CPFilesTest;

TEST_F(FileReaderLoad, PathIsLowerCasedForAToZOnly)
{
    // Only A to Z are lowered; the bytes C4 and E0 stay as written.
    EXPECT_EQ(CPFileReader("Data\\\xC4\xE0\\Fonts.DAT").GetPath(), "data\\\xC4\xE0\\fonts.dat");
}

TEST_F(FileReaderLoad, ArchiveKeysMatchWithoutCaseAndComeBeforeTheDisk)
{
    WriteDiskFile(kGameArchiveName, CPTestArchive()
                                        .Folder("DATA", 2)
                                        .Folder("fonts", 1)
                                        .File("Fonts.DAT", "from the archive")
                                        .File("other.txt", "x")
                                        .Bytes());
    WriteDiskFile("Data/Fonts/fonts.dat", "from the disk");
    WriteDiskFile("Data/loose.txt", "loose");
    ASSERT_EQ(OpenGameArchive(), P_OK);

    // The asked case differs from both the archive's and the disk's spelling. The archive copy
    // wins.
    CPFileReader packed("Data\\Fonts\\fonts.dat");
    ASSERT_EQ(packed.Load(), P_OK);
    EXPECT_EQ(packed.GetText(), "from the archive") << "unscrambled although scrambledOnDisk is not set";

    // loose.txt is not in the archive, so the disk is read, with its backslash resolved.
    CPFileReader loose("Data\\loose.txt");
    ASSERT_EQ(loose.Load(), P_OK);
    EXPECT_EQ(loose.GetText(), "loose");
    EXPECT_TRUE(errors.empty());
}

// A loose file the archive hides is never read, so a modder's change to it would go unseen: the first load of
// its path names it on channel 1. Quiet loads say nothing; a file on the disk that the archive doesn't hold,
// a folder of a packed file's name, or a packed file with no twin on the disk are no news.
TEST_F(FileReaderLoad, LooseFileTheArchiveHidesIsNamedOnce)
{
    WriteDiskFile(kGameArchiveName, CPTestArchive()
                                        .Folder("Data", 3)
                                        .File("Main.lua", "packed")
                                        .File("only-packed.txt", "packed")
                                        .File("Dir", "packed")
                                        .Bytes());
    WriteDiskFile("Data/MAIN.lua", "changed by a modder");
    WriteDiskFile("Data/only-loose.txt", "loose");
    // A folder named like the packed file Dir, which must not count as a hidden loose file.
    std::filesystem::create_directories("Data/Dir");
    ASSERT_EQ(OpenGameArchive(), P_OK);
    // The note names the disk file as spelled on the disk and the archive key in lower case.
    const std::string note = "Data/MAIN.lua on the disk is not read: korvane.dat holds data\\main.lua and is "
                             "read first\n";
    struct PCase
    {
        const char* path;
        bool quiet;
        const char* text;
        bool noted;
    };
    // In order: what each load reads and whether it adds the note.
    const PCase cases[] = {
        {"Data\\Main.lua", true, "packed", false},         // a quiet load
        {"Data\\Main.lua", false, "packed", true},         // the first load
        {"data\\MAIN.LUA", false, "packed", false},        // once per file
        {"Data\\only-packed.txt", false, "packed", false}, // nothing on the disk
        {"Data\\Dir", false, "packed", false},             // a folder on the disk
        {"Data\\only-loose.txt", false, "loose", false},   // not in the archive
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        log.clear();
        CPFileReader reader(c.path);
        // The quiet load comes first and does not use up the note: the loud load after it still
        // gives it.
        EXPECT_EQ(c.quiet ? reader.LoadQuietly() : reader.Load(), P_OK);
        EXPECT_EQ(reader.GetText(), c.text);
        const std::vector<std::pair<int, std::string>> expected =
            c.noted ? std::vector<std::pair<int, std::string>>{{kLogFormat, note}}
                    : std::vector<std::pair<int, std::string>>{};
        EXPECT_EQ(log, expected);
    }

    // The archive opened again, the note is due again.
    log.clear();
    // Reopening the archive forgets which notes were given.
    ASSERT_EQ(OpenGameArchive(), P_OK);
    ASSERT_EQ(CPFileReader("Data\\Main.lua").Load(), P_OK);
    EXPECT_EQ(log, (std::vector<std::pair<int, std::string>>{{kLogFormat, note}}));
}

TEST_F(FileReaderLoad, WithoutAnArchiveTheDiskIsUsedWithBackslashesAndAnyCase)
{
    WriteDiskFile("Data/Scripts/List.dat", "list");
    // Backslashes, slashes and any case all reach the same disk file.
    for (const char* path : {"Data\\Scripts\\List.dat", "DATA\\scripts\\LIST.DAT", "data/scripts/list.dat"})
    {
        CPFileReader reader(path);
        ASSERT_EQ(reader.Load(), P_OK) << path;
        EXPECT_EQ(reader.GetText(), "list");
    }
}

TEST_F(FileReaderLoad, ScrambledOnDiskIsUnscrambled)
{
    std::string bytes = "secret progress";
    // The file is written scrambled. The true second constructor argument makes Load undo it.
    Scramble(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    WriteDiskFile("game.dat", bytes);
    CPFileReader reader("game.dat", true);
    ASSERT_EQ(reader.Load(), P_OK);
    EXPECT_EQ(reader.GetText(), "secret progress");
}

TEST_F(FileReaderLoad, MissingFileOrAFolderIsNotFound)
{
    std::filesystem::create_directories("Data/Folder");
    for (const char* path : {"Data\\Missing.txt", "Data\\Folder"})
    {
        errors.clear();
        CPFileReader reader(path);
        EXPECT_EQ(reader.Load(), P_FAIL);
        // The message names the reader's lower-cased path, both for a missing file and for a
        // folder.
        EXPECT_EQ(errors, std::vector<std::string>{"File - " + reader.GetPath() + " not found\n"});
        EXPECT_EQ(reader.GetDataSize(), 0);
    }
}

// A packed file whose bytes lie outside the archive fails its load, and the disk is not asked instead.
TEST_F(FileReaderLoad, ArchiveEntryOutsideTheArchiveFails)
{
    CPTestArchive archive;
    // Entry sets an offset and size directly, to make entries that point outside the archive or
    // have a negative size.
    archive.Folder("d", 4)
        .Entry("past-end.txt", 1000, 4, 0)
        .Entry("too-big.txt", 0, 0x7FFFFFFF, 0)
        .Entry("negative-size.txt", 0, -5, 0)
        .File("ok.txt", "fine");
    WriteDiskFile(kGameArchiveName, archive.Bytes());
    // A loose copy exists, yet the load still fails instead of falling back to it.
    WriteDiskFile("d/past-end.txt", "on disk");
    ASSERT_EQ(OpenGameArchive(), P_OK);
    for (const char* path : {"d\\past-end.txt", "d\\too-big.txt", "d\\negative-size.txt"})
    {
        errors.clear();
        CPFileReader reader(path);
        EXPECT_EQ(reader.Load(), P_FAIL) << path;
        EXPECT_EQ(reader.GetDataSize(), 0);
        // The message names the archive, not the entry.
        EXPECT_EQ(errors, std::vector<std::string>{"Unknown error in file - korvane.dat\n"});
    }
    CPFileReader ok("d\\ok.txt");
    EXPECT_EQ(ok.Load(), P_OK);
    EXPECT_EQ(ok.GetText(), "fine");
}

// A quiet load reads what Load reads and fails where it fails, without the messages.
TEST_F(FileReaderLoad, QuietLoadReadsAsLoadWithoutMessages)
{
    WriteDiskFile(
        kGameArchiveName,
        CPTestArchive().Folder("d", 2).File("packed.txt", "packed").Entry("broken.txt", 1000, 4, 0).Bytes());
    WriteDiskFile("loose.txt", "loose");
    ASSERT_EQ(OpenGameArchive(), P_OK);
    struct PCase
    {
        const char* path;
        PStatus status;
        const char* text;
    };
    const PCase cases[] = {
        {"d\\packed.txt", P_OK, "packed"},
        {"loose.txt", P_OK, "loose"},
        {"d\\broken.txt", P_FAIL, ""},
        {"missing.txt", P_FAIL, ""},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        CPFileReader quiet(c.path);
        EXPECT_EQ(quiet.LoadQuietly(), c.status);
        EXPECT_EQ(quiet.GetText(), c.text);
        EXPECT_TRUE(errors.empty());
        CPFileReader loud(c.path);
        EXPECT_EQ(loud.Load(), c.status);
        // The loud load still reports exactly where the quiet one stayed silent.
        EXPECT_EQ(errors.empty(), c.status == P_OK) << "Load still reports";
        errors.clear();
    }
}

TEST_F(FileReaderLoad, ArchiveGoneAfterOpeningIsReported)
{
    WriteDiskFile(kGameArchiveName, CPTestArchive().File("a.txt", "packed").Bytes());
    ASSERT_EQ(OpenGameArchive(), P_OK);
    // The index still lists a.txt after the archive is renamed. The load goes to the archive,
    // fails, and does not fall back to the loose a.txt.
    std::filesystem::rename(kGameArchiveName, "moved.dat");
    WriteDiskFile("a.txt", "loose");
    CPFileReader reader("a.txt");
    EXPECT_EQ(reader.Load(), P_FAIL);
    EXPECT_EQ(errors, std::vector<std::string>{"File - korvane.dat not found\n"});
}
} // namespace
