/*
 * Tests how game paths, written with backslashes and in any letter case, are mapped onto real
 * files. ResolveDiskPath works component by component, as the ./ and .. case shows. It keeps an
 * exactly named entry, or else takes the first case-insensitive match in byte order. A component
 * with no match is left as asked, with slashes. ResolveDiskPathForWrite likewise reuses existing
 * folders and files of another case, but a new file keeps the name it was asked for.
 */
#include "files/DiskPath.h"

#include "FilesTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class DiskPath : public CPFilesTest
{
protected:
    void SetUp() override
    {
        CPFilesTest::SetUp();
        WriteDiskFile("Data/Scripts/List.dat", "list");
        WriteDiskFile("Data/Levels/level1.dat", "level");
        // Two names that differ only in case, so that the test can tell an exact match from the
        // fallback.
        WriteDiskFile("Twin/a.txt", "lower");
        WriteDiskFile("Twin/A.txt", "upper");
        // A non-ASCII folder name, to show that only A to Z are folded.
        WriteDiskFile("\xD0\x94\xD0\xB0/x.txt", "cyrillic folder"); // "Да" in UTF-8
    }
};

TEST_F(DiskPath, ReadsFindFilesWithBackslashesAndAnyCase)
{
    const struct
    {
        const char* asked;
        const char* found;
    } cases[] = {
        {"Data\\Scripts\\List.dat", "Data/Scripts/List.dat"},
        {"data\\scripts\\list.dat", "Data/Scripts/List.dat"},
        {"DATA/levels\\LEVEL1.DAT", "Data/Levels/level1.dat"},
        {"./data\\scripts\\..\\levels\\level1.dat", "./Data/Scripts/../Levels/level1.dat"},
        {"Twin\\a.txt", "Twin/a.txt"},
        {"Twin\\A.TXT", "Twin/A.txt"}, // no exact name: the first match in byte order
        {"\xD0\x94\xD0\xB0\\X.TXT", "\xD0\x94\xD0\xB0/x.txt"},
        {"\xD0\xB4\xD0\xB0\\x.txt", "\xD0\xB4\xD0\xB0/x.txt"}, // only A-Z ignore case: no match
        {"data\\missing\\list.dat", "data/missing/list.dat"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveDiskPath(c.asked), c.found) << c.asked;
    // Absolute paths are resolved too. The test folder prefix is kept and only the components
    // below it are matched.
    EXPECT_EQ(ResolveDiskPath((m_dir / "DATA" / "scripts" / "list.dat").string()),
              (m_dir / "Data" / "Scripts" / "List.dat").string())
        << "absolute paths";
}

TEST_F(DiskPath, WritesReuseFoldersAndFilesOfOtherCaseAndKeepNewNames)
{
    const struct
    {
        const char* asked;
        const char* target;
    } cases[] = {
        {"DATA\\Scripts\\LIST.DAT", "Data/Scripts/List.dat"}, // an existing file of other case is replaced
        {"data\\scripts\\New.dat", "Data/Scripts/New.dat"},   // a new file keeps its name
        {"Twin\\a.txt", "Twin/a.txt"},
        {"New.cfg", "New.cfg"},
        {"nowhere\\Game.dat", "nowhere/Game.dat"}, // missing folders are not made up
    };
    // An existing file of another case is reused as the write target. A missing folder such as
    // nowhere is neither created nor changed in case.
    for (const auto& c : cases)
        EXPECT_EQ(ResolveDiskPathForWrite(c.asked), c.target) << c.asked;
}
} // namespace
