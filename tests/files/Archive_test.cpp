/*
 * Tests the game archive reader at two levels. ParseArchiveDirectory turns the directory bytes
 * built by CPTestArchive into a flat list of entries with parent indices. ParseArchive and
 * OpenGameArchive check the header and index the files by lower-cased key. Malformed input must be
 * rejected without huge allocations or deep recursion: cut-short data, lying lengths or counts,
 * and keys longer than kMaxArchiveKeyLength. In the GameArchive fixture a failed open leaves the
 * index empty and logs one error.
 */
#include "files/Archive.h"

#include "FilesTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Appends a backslash to folder keys so that the expected lists tell folders from files.
std::vector<std::string> Keys(const std::vector<PArchiveEntry>& entries)
{
    std::vector<std::string> keys;
    for (size_t i = 0; i < entries.size(); ++i)
        keys.push_back(ArchiveEntryKey(entries, i) + (entries[i].IsFolder() ? "\\" : ""));
    return keys;
}

bool Parse(const std::vector<uint8_t>& directory, std::vector<PArchiveEntry>& entries)
{
    return ParseArchiveDirectory(directory.data(), directory.size(), entries);
}

// Data\ { Fonts\ { Fonts.DAT }, Empty\ {}, top.txt }
CPTestArchive SampleTree()
{
    // Folder(name, n) says that the next n entries, taken depth-first, are its direct children.
    // Here Data holds Fonts, Empty and top.txt, and Fonts holds Fonts.DAT.
    CPTestArchive archive;
    archive.Folder("Data", 3)
        .Folder("Fonts", 1)
        .File("Fonts.DAT", "font")
        .Folder("Empty", 0)
        .File("top.txt", "top");
    return archive;
}

TEST(ArchiveDirectory, KeysJoinFolderNamesAndFoldersWithCountZeroHoldNothing)
{
    std::vector<PArchiveEntry> entries;
    ASSERT_TRUE(Parse(SampleTree().Directory(), entries));
    // Keys are the names lowered and joined by backslashes from the root down.
    EXPECT_EQ(Keys(entries), (std::vector<std::string>{"data\\", "data\\fonts\\", "data\\fonts\\fonts.dat",
                                                       "data\\empty\\", "data\\top.txt"}));
    // Unlike the key, the path keeps the names' original case.
    EXPECT_EQ(ArchiveEntryPath(entries, 2), "Data\\Fonts\\Fonts.DAT");
    EXPECT_EQ(entries[4].parent, 0); // after the empty folder, back in the root folder
    // "font" fills bytes 0 to 3 of the data area, so top.txt starts at 4 and takes the 3 bytes of
    // "top". Offsets here are relative to the data area.
    EXPECT_EQ(entries[4].offset, 4);
    EXPECT_EQ(entries[4].size, 3);
}

TEST(ArchiveDirectory, OnlyLettersAToZAreLowered)
{
    std::vector<PArchiveEntry> entries;
    // Bytes above 0x7F stay as written. Only the A and the TXT are lowered.
    ASSERT_TRUE(Parse(CPTestArchive().Folder("\xC4\xE0\xED", 1).File("A\xDF.TXT", "x").Directory(), entries));
    EXPECT_EQ(ArchiveEntryKey(entries, 1), "\xC4\xE0\xED\\a\xDF.txt");
}

TEST(ArchiveDirectory, RootMayBeAFileAndTrailingBytesAreIgnored)
{
    std::vector<uint8_t> directory = CPTestArchive().File("Readme", "hello").Directory();
    // Seven junk bytes after a complete root entry do not make the parse fail.
    directory.resize(directory.size() + 7, 0xEE);
    std::vector<PArchiveEntry> entries;
    ASSERT_TRUE(Parse(directory, entries));
    EXPECT_EQ(Keys(entries), std::vector<std::string>{"readme"});
}

TEST(ArchiveDirectory, EveryTruncationIsRejected)
{
    const std::vector<uint8_t> full = SampleTree().Directory();
    // Every proper prefix, length 0 included, must fail and leave entries empty, so a failed parse
    // never hands back a partial list.
    for (size_t length = 0; length < full.size(); ++length)
    {
        std::vector<PArchiveEntry> entries;
        const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(Parse(cut, entries)) << length;
        EXPECT_TRUE(entries.empty());
    }
}

TEST(ArchiveDirectory, LyingFieldsAreRejectedWithoutHugeAllocations)
{
    // Overwrites 4 bytes at the given offset with a little-endian value, to plant a lying length
    // field in an otherwise valid directory.
    const auto withIntAt = [](std::vector<uint8_t> bytes, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
        return bytes;
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> directory;
    } cases[] = {
        {"negative name length", withIntAt(CPTestArchive().File("a", "1").Directory(), 0, 0xFFFFFFFFu)},
        {"huge name length",
         withIntAt(CPTestArchive().Folder("Data", 1).File("x", "").Directory(), 20, 0x7FFFFFF0u)},
        {"count beyond the data",
         CPTestArchive().Folder("Data", 0x7FFFFFFF).File("a", "1").File("b", "2").Directory()},
        {"name longer than a key may be",
         CPTestArchive().File(std::string(kMaxArchiveKeyLength + 1, 'n'), "").Directory()},
    };
    for (const auto& c : cases)
    {
        std::vector<PArchiveEntry> entries;
        // Each lie must fail rather than allocate or read what it claims. An example is a count of
        // 0x7FFFFFFF children when only two entries follow.
        EXPECT_FALSE(Parse(c.directory, entries)) << c.what;
    }
}

// Nesting costs heap, not call stack; keys are bounded, so a chain of nameless folders ends when its key
// does.
TEST(ArchiveDirectory, DeepNestingIsBoundedByTheKeyLength)
{
    // Builds depth nameless folders, each holding one child, ending in the file x. Each level adds
    // one backslash to x's key.
    const auto nested = [](size_t depth)
    {
        CPTestArchive archive;
        for (size_t i = 0; i < depth; ++i)
            archive.Folder("", 1);
        return archive.File("x", "deep");
    };
    std::vector<PArchiveEntry> entries;
    // kMaxArchiveKeyLength - 1 backslashes plus "x" is exactly the maximum key length. One more
    // level must fail, and 200000 levels show that depth is cut off by the key bound and not by
    // the stack.
    ASSERT_TRUE(Parse(nested(kMaxArchiveKeyLength - 1).Directory(), entries));
    EXPECT_EQ(ArchiveEntryKey(entries, entries.size() - 1), std::string(kMaxArchiveKeyLength - 1, '\\') + "x")
        << "the longest key allowed";
    EXPECT_FALSE(Parse(nested(kMaxArchiveKeyLength).Directory(), entries));
    EXPECT_FALSE(Parse(nested(200000).Directory(), entries));
}

TEST(ArchiveFile, HeaderMustBeOursAndHoldTheDirectory)
{
    const std::string good = SampleTree().Bytes();
    const auto parse = [](const std::string& bytes)
    {
        PArchiveDirectory directory;
        return ParseArchive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), directory);
    };
    EXPECT_TRUE(parse(good));
    std::string foreign = good;
    // Flipping one bit of the first byte breaks the header.
    foreign[0] ^= 1;
    EXPECT_FALSE(parse(foreign));
    // Seven bytes cannot hold the header, which ends at byte 8, as the offsets below show.
    EXPECT_FALSE(parse(good.substr(0, 7)));
    std::string tooLong = good;
    // Puts 0x7F in the top byte of the directory size, so the size claims far more than the file
    // holds.
    tooLong[7] = 0x7F; // directory size beyond the file
    EXPECT_FALSE(parse(tooLong));
}

TEST(ArchiveFile, BoundsOfFileEntries)
{
    PArchiveDirectory directory;
    // The data area starts after 8 header bytes and the 10-byte directory. With a file size of 30
    // it is 12 bytes long, so offset + size must stay within 0 to 12.
    directory.directorySize = 10; // data area starts at 18
    const struct
    {
        int32_t offset, size;
        bool inBounds;
    } cases[] = {{0, 0, true},   {0, 12, true},  {12, 0, true},  {12, 1, false},
                 {0, 13, false}, {0, -1, false}, {-1, 0, false}, {0x7FFFFFFF, 0x7FFFFFFF, false}};
    for (const auto& c : cases)
    {
        PArchiveEntry entry;
        entry.offset = c.offset;
        entry.size = c.size;
        // For example, 12 + 1 = 13 goes past the end. 0x7FFFFFFF + 0x7FFFFFFF must be rejected
        // even though the sum overflows int32.
        EXPECT_EQ(ArchiveFileInBounds(directory, entry, 30), c.inBounds) << c.offset << " " << c.size;
    }
}

using GameArchive = CPFilesTest;

TEST_F(GameArchive, IndexesFilesWithAbsoluteOffsets)
{
    const CPTestArchive archive = SampleTree();
    WriteDiskFile(kGameArchiveName, archive.Bytes());
    ASSERT_EQ(OpenGameArchive(), P_OK);
    // Only files are indexed: Fonts.DAT and top.txt, not the three folders.
    EXPECT_EQ(GetArchiveFileCount(), 2u);
    const PArchiveFile* top = FindArchiveFile("data\\top.txt");
    ASSERT_NE(top, nullptr);
    // The indexed offset is absolute in the file: 8 header bytes, then the directory, then the 4
    // bytes of "font".
    EXPECT_EQ(top->offset, static_cast<int64_t>(8 + archive.Directory().size() + 4));
    EXPECT_EQ(top->size, 3);
    // Lookup does not lower the key itself, so callers must pass keys already lowered.
    EXPECT_EQ(FindArchiveFile("Data\\top.txt"), nullptr) << "keys are looked up lower-cased";
    EXPECT_EQ(FindArchiveFile("data\\empty"), nullptr) << "folders are no files";
    EXPECT_TRUE(errors.empty());
}

TEST_F(GameArchive, DuplicateKeyTakesTheLaterEntry)
{
    const CPTestArchive archive =
        CPTestArchive().Folder("d", 2).File("A.txt", "first").File("a.TXT", "later!");
    WriteDiskFile(kGameArchiveName, archive.Bytes());
    ASSERT_EQ(OpenGameArchive(), P_OK);
    ASSERT_EQ(GetArchiveFileCount(), 1u);
    // The 5 bytes of "first" come before the later entry's data.
    EXPECT_EQ(FindArchiveFile("d\\a.txt")->offset, static_cast<int64_t>(8 + archive.Directory().size() + 5));
    EXPECT_EQ(FindArchiveFile("d\\a.txt")->size, 6);
}

TEST_F(GameArchive, MissingForeignOrCorruptArchiveLeavesTheIndexEmpty)
{
    const std::string good = SampleTree().Bytes();
    std::string corrupt = good;
    // The header plus 20 bytes holds only part of the directory, which the size field still claims
    // in full.
    corrupt.resize(8 + 20); // directory size still claims the whole directory
    const std::string badDirectory =
        CPTestArchive().Folder("Data", 5).File("a", "1").Bytes(); // 4 children short
    const struct
    {
        const char* what;
        bool present;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"missing", false, "", "No such file or directory"},
        {"empty", true, "", "not a game archive (no archive header)"},
        {"foreign", true, "PK\x03\x04 not ours at all", "not a game archive (no archive header)"},
        {"truncated", true, corrupt, "cut short (its directory runs past the end of the file)"},
        {"corrupt directory", true, badDirectory, "its directory is damaged"},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a good index, to show that a failed open empties it.
        WriteDiskFile(kGameArchiveName, good);
        // Opening the good archive first fills the index, so the failing open that follows must
        // clear it and not keep it.
        ASSERT_EQ(OpenGameArchive(), P_OK);
        std::filesystem::remove(kGameArchiveName);
        if (c.present)
            WriteDiskFile(kGameArchiveName, c.bytes);
        errors.clear();
        EXPECT_EQ(OpenGameArchive(), P_FAIL) << c.what;
        EXPECT_EQ(GetArchiveFileCount(), 0u) << c.what;
        // Each failure logs exactly one line, naming the archive and the reason.
        EXPECT_EQ(errors, std::vector<std::string>{std::string("Cannot read game archive korvane.dat: ") +
                                                   c.why + "\n"})
            << c.what;
    }
}
} // namespace
