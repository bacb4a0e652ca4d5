/*
 * Tests how the game folder is chosen and where the player's own files go. ChooseGameDir takes the
 * --data option, the current directory, the program's folder and the installed folders in that
 * order, and returns the source that won, its folder and the distinct places it looked at;
 * HasGameData decides what counts as game data. ResolveXdgDir and MakeGamePaths turn the choice
 * and the home folders into read and write paths, and PrepareWrite makes the folders of a path on
 * first write. Each fixture test runs in a scratch directory, so the folders Dir makes are inside
 * it.
 */
#include "app/GamePaths.h"
#include "tests/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using ::testing::HasSubstr;

namespace
{
class GamePathsTest : public CPScratchDirTest
{
protected:
    // Creates the folder under the scratch working directory and returns its absolute path, so
    // each place the chooser looks at is a distinct absolute folder.
    std::string Dir(const std::string& name)
    {
        std::filesystem::create_directories(name);
        return (std::filesystem::current_path() / name).string();
    }
};

TEST_F(GamePathsTest, GameDataIsLookedForInOrder)
{
    const std::string cwd = Dir("cwd"), program = Dir("bin"), shared = Dir("share"), system = Dir("system"),
                      option = Dir("option"), empty = Dir("empty");
    const struct
    {
        const char* name;
        std::vector<std::string> withData; // folders given korvane.dat
        std::string option;
        PDataSource source;
        std::string chosen;
        // Size of choice.looked. A given --data is the only place looked at even when it holds no
        // data, as the second case shows: option "empty" gives None after 1 look.
        size_t looked;
    } cases[] = {
        {"--data wins over the current directory", {option, cwd}, option, PDataSource::Option, option, 1},
        {"--data without data is not replaced", {cwd, shared}, empty, PDataSource::None, "", 1},
        {"current directory first", {cwd, program, shared}, "", PDataSource::CurrentDir, cwd, 1},
        {"then the program's folder", {program, shared}, "", PDataSource::ProgramDir, program, 2},
        {"then share/korvane beside bin/", {shared, system}, "", PDataSource::Installed, shared, 3},
        {"then the configured install folder", {system}, "", PDataSource::Installed, system, 4},
        {"nothing anywhere", {}, "", PDataSource::None, "", 4},
    };
    for (const auto& c : cases)
    {
        // Every case starts with no korvane.dat anywhere, so the files one case writes never
        // decide the next.
        for (const std::string& dir : {cwd, program, shared, system, option})
            std::filesystem::remove(dir + "/korvane.dat");
        for (const std::string& dir : c.withData)
            WriteDiskFile(dir + "/korvane.dat", "x");
        // The installed folders come as a list in order of preference: shared, then system. In
        // "then the configured install folder" only system has data, so cwd, program, shared and
        // system are all looked at, giving 4.
        const PDataChoice choice = ChooseGameDir({c.option, cwd, program, {shared, system}});
        EXPECT_EQ(choice.source, c.source) << c.name;
        EXPECT_EQ(choice.dir, c.chosen) << c.name;
        EXPECT_EQ(choice.looked.size(), c.looked) << c.name;
    }
}

TEST_F(GamePathsTest, WhatCountsAsGameData)
{
    const struct
    {
        const char* name;
        bool folder;
        bool counts;
    } cases[] = {
        {"korvane.dat", false, true}, {"KORVANE.DAT", false, true}, {"Data", true, true},
        {"data", true, true},         {"Data", false, false},       {"korvane.dat", true, false},
        {"Sounds", true, false},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own folder, named after the entry and whether it is a file or a
        // folder, so a name made as a file in one case can't clash with the same name made as a
        // folder in another.
        const std::string dir = Dir(std::string("case-") + c.name + (c.folder ? "-dir" : "-file"));
        if (c.folder)
            std::filesystem::create_directory(dir + "/" + c.name);
        else
            WriteDiskFile(dir + "/" + c.name, "x");
        // A korvane.dat file counts in either case, and so does a Data folder; a Data file, a
        // korvane.dat folder or any other folder does not.
        EXPECT_EQ(HasGameData(dir), c.counts) << c.name << (c.folder ? " (folder)" : " (file)");
    }
}

TEST_F(GamePathsTest, TheSameFolderIsLookedAtOnceAndTheMessageNamesEveryPlace)
{
    const std::string cwd = Dir("here"), shared = Dir("share");
    // The current directory is passed both as itself and as the program's folder, and shared
    // twice, so the two duplicates collapse and only 2 places are looked at.
    const PDataChoice choice = ChooseGameDir({"", cwd, cwd, {shared, shared}});
    ASSERT_EQ(choice.looked.size(), 2u);
    // The message lists each place looked at with what it stood for, and mentions --data as the
    // way out.
    const std::string message = NoGameDataMessage(choice);
    EXPECT_THAT(message, HasSubstr(cwd + " (the current directory)"));
    EXPECT_THAT(message, HasSubstr(shared + " (the installed game data)"));
    EXPECT_THAT(message, HasSubstr("--data"));
}

TEST(XdgDirs, VariableHomeAndFallback)
{
    const struct
    {
        const char* value;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/x/config", "/home/p", "/x/config"},
        {"/x/config/", "/home/p", "/x/config"},
        {nullptr, "/home/p", "/home/p/.config"},
        {"", "/home/p", "/home/p/.config"},
        {"relative/config", "/home/p", "/home/p/.config"},
        {"./config", "/home/p/", "/home/p/.config"},
        {nullptr, "/", "/.config"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {nullptr, "home/p", ""},
        {"/x/config", nullptr, "/x/config"},
    };
    // The variable's value is used only when it is absolute, minus a trailing slash. Otherwise it
    // is the home folder plus the subfolder, with "/" giving "/.config" rather than a doubled
    // slash. A missing, empty or relative home gives "".
    for (const auto& c : cases)
        EXPECT_EQ(ResolveXdgDir(c.value, c.home, ".config"), c.expected)
            << (c.value ? c.value : "(unset)") << " / " << (c.home ? c.home : "(unset)");
}

TEST_F(GamePathsTest, ThePlayersFilesGoApartOnlyFromSharedData)
{
    const struct
    {
        PDataSource source;
        bool writable;
        bool separate;
    } cases[] = {
        {PDataSource::Option, false, false},    {PDataSource::CurrentDir, false, false},
        {PDataSource::ProgramDir, true, false}, {PDataSource::ProgramDir, false, true},
        {PDataSource::Installed, true, true},   {PDataSource::Installed, false, true},
    };
    // Player files go apart only for installed data or a read-only program folder. Apart, the
    // config is "/c/korvane/config.cfg" and progress "/d/korvane/Data/game.dat"; otherwise both
    // stay relative to the game folder, progress in the engine's backslash spelling.
    for (const auto& c : cases)
    {
        PDataChoice choice;
        choice.source = c.source;
        choice.dir = "/games/korvane";
        const PGamePaths paths = MakeGamePaths(choice, c.writable, "/c", "/d");
        EXPECT_EQ(paths.separateUserFiles, c.separate)
            << DescribeDataSource(c.source) << (c.writable ? ", writable" : ", read-only");
        EXPECT_EQ(paths.ConfigWritePath(), c.separate ? "/c/korvane/config.cfg" : "config.cfg");
        EXPECT_EQ(paths.ProgressWritePath(), c.separate ? "/d/korvane/Data/game.dat" : "Data\\game.dat");
    }
    // Without a home folder there is nowhere else to go.
    PDataChoice installed;
    installed.source = PDataSource::Installed;
    // An empty config home keeps player files in the game folder even for installed data.
    EXPECT_FALSE(MakeGamePaths(installed, false, "", "/d").separateUserFiles);
}

TEST_F(GamePathsTest, ShippedFilesAreTheDefaultsUntilThePlayerHasTheirOwn)
{
    PDataChoice choice;
    choice.source = PDataSource::Installed;
    // Read paths fall back to the shipped relative files until the player's own copy exists under
    // configDir or saveDir; the same object then answers with those files.
    const PGamePaths paths = MakeGamePaths(choice, false, Dir("config"), Dir("data"));
    EXPECT_EQ(paths.ConfigReadPath(), "config.cfg");
    EXPECT_EQ(paths.ActionsReadPath(), "Actions.cfg");
    EXPECT_EQ(paths.ProgressReadPath(), "Data\\game.dat");
    WriteDiskFile(paths.configDir + "/config.cfg", "soundVolume = 0.1\n");
    WriteDiskFile(paths.configDir + "/Actions.cfg", "fire; one key; Space\n");
    WriteDiskFile(paths.saveDir + "/Data/game.dat", "x");
    EXPECT_EQ(paths.ConfigReadPath(), paths.configDir + "/config.cfg");
    EXPECT_EQ(paths.ActionsReadPath(), paths.configDir + "/Actions.cfg");
    EXPECT_EQ(paths.ProgressReadPath(), paths.saveDir + "/Data/game.dat");
}

TEST_F(GamePathsTest, FoldersOfAPlayersFileAreMadePrivateOnFirstWrite)
{
    // An absolute path several folders deep under the scratch directory, none of which exist yet.
    const std::string file =
        std::filesystem::current_path().string() + "/home/.local/share/korvane/Data/game.dat";
    EXPECT_EQ(PrepareWrite(file), file);
    struct stat info = {};
    ASSERT_EQ(stat((std::filesystem::current_path() / "home/.local/share/korvane/Data").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Masking with 0777 keeps only the permission bits: each folder PrepareWrite makes is
    // owner-only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A relative path is in the game directory, whose folders are never made.
    EXPECT_EQ(PrepareWrite("Data/game.dat"), "Data/game.dat");
    EXPECT_FALSE(std::filesystem::exists("Data"));
    // A file in the way fails and says so.
    WriteDiskFile("blocked", "x");
    // "blocked" is a file, so the folder "blocked/korvane" can't be made; this posts exactly one
    // entry to the fixture's errors.
    PrepareWrite(std::filesystem::current_path().string() + "/blocked/korvane/config.cfg");
    EXPECT_EQ(errors.size(), 1u);
}
} // namespace
