/*
 * Tests how the screenshot folder and file names are picked. PicturesDirFromUserDirs reads a
 * user-dirs.dirs text. ChooseScreenshotDir prefers the XDG_PICTURES_DIR variable, then that file,
 * then home's Pictures, and adds a korvane folder. ScreenshotName and FreeScreenshotName build
 * dated names, numbered when a second already has one. ScreenshotDir does the same from the
 * process's real environment, under a fixture that replaces and restores the variables it reads.
 */
#include "app/ScreenshotKey.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
TEST(ScreenshotKeyTest, TheUserDirsFileNamesThePicturesFolder)
{
    const struct
    {
        const char* text;
        const char* home;
        // Only an exact "$HOME" followed by '/' or the end is expanded, and only against an
        // absolute home. The result must be absolute, and a trailing slash is dropped. A quoted
        // value may hold spaces but nothing after its closing quote; an unquoted one may not hold
        // spaces. Whitespace around the whole line is allowed, but not around '='.
        const char* expected;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/p", "/home/p/Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/p", "/home/p"},
        {"XDG_PICTURES_DIR=\"/srv/shots/\"\n", "/home/p", "/srv/shots"},
        {"XDG_PICTURES_DIR=/srv/shots", "/home/p", "/srv/shots"},
        {"XDG_PICTURES_DIR=\"$HOME/My Pictures\"\r\n", "/home/p", "/home/p/My Pictures"},
        {"  XDG_PICTURES_DIR=\"/a\"  \n", "", "/a"},
        // Comments, other folders and lines that are no assignment are passed over.
        {"# XDG_PICTURES_DIR=\"/commented\"\nXDG_MUSIC_DIR=\"/m\"\n\x01\xff garbage\n"
         "XDG_PICTURES_DIR=\"/p\"\nXDG_PICTURES_DIRX=\"/q\"\n",
         "/home/p", "/p"},
        // The last line that names a folder wins; one that names none leaves the one before.
        {"XDG_PICTURES_DIR=\"/first\"\nXDG_PICTURES_DIR=\"/second\"\n", "/h", "/second"},
        {"XDG_PICTURES_DIR=\"/first\"\nXDG_PICTURES_DIR=\"relative\"\n", "/h", "/first"},
        // Nothing usable.
        {"", "/h", ""},
        {"XDG_PICTURES_DIR=\"Pictures\"\n", "/h", ""},
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "", ""},
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "relative/home", ""},
        {"XDG_PICTURES_DIR=\"$HOMEPAGE/x\"\n", "/h", ""},
        {"XDG_PICTURES_DIR=\"$XDG_DATA_HOME/x\"\n", "/h", ""},
        {"XDG_PICTURES_DIR=\"/unclosed\n", "/h", ""},
        {"XDG_PICTURES_DIR=\"/a\"b\n", "/h", ""},
        {"XDG_PICTURES_DIR=/a b\n", "/h", ""},
        {"XDG_PICTURES_DIR=\"/a\\\"b\"\n", "/h", ""},
        {"XDG_PICTURES_DIR=\"\"\n", "/h", ""},
        {"XDG_PICTURES_DIR = \"/spaced\"\n", "/h", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PicturesDirFromUserDirs(c.text, c.home), c.expected) << c.text;
    // A byte 0 cuts no path short into another folder.
    using namespace std::string_literals;
    // The std::string literal keeps the embedded byte 0, so the whole text reaches the parser,
    // which refuses the value instead of reading "/a".
    EXPECT_EQ(PicturesDirFromUserDirs("XDG_PICTURES_DIR=\"/a\0/b\"\n"s, "/h"), "");
}

TEST(ScreenshotKeyTest, TheFolderComesFromTheVariableThenTheFileThenHome)
{
    const std::string userDirs = "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    const struct
    {
        const char* variable;
        std::string userDirs;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/env/pics", userDirs, "/home/p", "/env/pics/korvane"},
        {"/env/pics/", userDirs, "/home/p", "/env/pics/korvane"},
        {"/", userDirs, "/home/p", "/korvane"},
        // A relative or empty variable is no folder: the file's comes next, then home.
        {"env/pics", userDirs, "/home/p", "/home/p/Bilder/korvane"},
        {"", userDirs, "/home/p", "/home/p/Bilder/korvane"},
        {nullptr, userDirs, "/home/p", "/home/p/Bilder/korvane"},
        {nullptr, "XDG_PICTURES_DIR=\"Bilder\"\n", "/home/p", "/home/p/Pictures/korvane"},
        {nullptr, "", "/home/p/", "/home/p/Pictures/korvane"},
        {nullptr, "", "relative", ""},
        {nullptr, "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseScreenshotDir(c.variable, c.userDirs, c.home), c.expected)
            << (c.variable ? c.variable : "(unset)") << " / " << c.userDirs << " / " << c.home;
}

TEST(ScreenshotKeyTest, NamesAreDatedAndNumberedWithinOneSecond)
{
    std::tm time{};
    // std::tm counts years from 1900 and months from 0, so this is 5 January 2026, 07:03:09.
    time.tm_year = 2026 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 5;
    time.tm_hour = 7;
    time.tm_min = 3;
    time.tm_sec = 9;
    // The unnumbered name is first; a number goes before ".png" as "-N", here 2 and 12.
    EXPECT_EQ(ScreenshotName(time), "korvane-2026-01-05-070309.png");
    EXPECT_EQ(ScreenshotName(time, 2), "korvane-2026-01-05-070309-2.png");
    EXPECT_EQ(ScreenshotName(time, 12), "korvane-2026-01-05-070309-12.png");

    const struct
    {
        std::set<std::string> taken;
        const char* expected;
    } cases[] = {
        {{}, "korvane-2026-01-05-070309.png"},
        {{"korvane-2026-01-05-070308.png"}, "korvane-2026-01-05-070309.png"},
        {{"korvane-2026-01-05-070309.png"}, "korvane-2026-01-05-070309-2.png"},
        {{"korvane-2026-01-05-070309.png", "korvane-2026-01-05-070309-2.png"},
         "korvane-2026-01-05-070309-3.png"},
        // A gap is filled: the first free name is taken.
        {{"korvane-2026-01-05-070309.png", "korvane-2026-01-05-070309-3.png"},
         "korvane-2026-01-05-070309-2.png"},
    };
    // FreeScreenshotName asks the callback about each name in turn (unnumbered, then -2, -3 and so
    // on) and returns the first not taken. With the plain name and -3 taken, -2 is returned.
    for (const auto& c : cases)
        EXPECT_EQ(FreeScreenshotName(time, [&](const std::string& name) { return c.taken.count(name) > 0; }),
                  c.expected);
}

// The process's own folder: the environment and the user-dirs.dirs file of its config folder, read as the
// untrusted file it is.
class ScreenshotDirTest : public CPScratchDirTest
{
protected:
    // The three variables are saved before being replaced so TearDown can put back the process's
    // own. HOME becomes the scratch directory, with its config folder inside it.
    void SetUp() override
    {
        CPScratchDirTest::SetUp();
        Save("HOME");
        Save("XDG_CONFIG_HOME");
        Save("XDG_PICTURES_DIR");
        home = std::filesystem::current_path().string();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        unsetenv("XDG_PICTURES_DIR");
    }

    void TearDown() override
    {
        // A variable that was unset before the test is unset again rather than set to an empty
        // value.
        for (const auto& [name, value] : saved)
            if (value.has_value())
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        CPScratchDirTest::TearDown();
    }

    void Save(const std::string& name)
    {
        const char* value = std::getenv(name.c_str());
        // The optional tells an unset variable from one set to an empty string.
        saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::string home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(ScreenshotDirTest, TheFileIsReadOnlyWhenItIsASmallRegularFile)
{
    // With no user-dirs.dirs yet and the variable unset, home's Pictures is used.
    EXPECT_EQ(ScreenshotDir(), home + "/Pictures/korvane");
    WriteDiskFile("config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(ScreenshotDir(), home + "/Bilder/korvane");
    setenv("XDG_PICTURES_DIR", "/env/pics", 1);
    EXPECT_EQ(ScreenshotDir(), "/env/pics/korvane");
    unsetenv("XDG_PICTURES_DIR");

    // Too large to be one, or a folder: home's Pictures.
    WriteDiskFile("config/user-dirs.dirs",
                  "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n" + std::string(100 * 1024, '#') + "\n");
    EXPECT_EQ(ScreenshotDir(), home + "/Pictures/korvane");
    std::filesystem::remove("config/user-dirs.dirs");
    std::filesystem::create_directories("config/user-dirs.dirs");
    EXPECT_EQ(ScreenshotDir(), home + "/Pictures/korvane");
}
} // namespace
