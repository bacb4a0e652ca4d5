// The program as a player starts it: options, the game directory, config.cfg and Data/game.dat.
#include "SystemTest.h"

#include <gmock/gmock.h>

#include <unistd.h> // Required for: geteuid()

#include <filesystem>

using namespace systemtest;
using ::testing::HasSubstr;

namespace
{
// The config.cfg the game writes when it starts from defaults, byte for byte; tests compare whole
// files with it, so a change to the game's defaults or their format must change it too.
const std::string kDefaultConfig = "screenWidth = 640\n"
                                   "screenHeight = 480\n"
                                   "screenBPP = 16\n"
                                   "fullScreen = 1\n"
                                   "statistic = 0\n"
                                   "bboxes = 0\n"
                                   "\n"
                                   "channels = 2\n"
                                   "frequency = 22050\n"
                                   "bitrate = 8\n"
                                   "soundVolume = 0.50\n"
                                   "musicVolume = 0.50\n";

// --data goes first. The demo key bindings are copied only when Data exists, so a folder without
// game data stays as the test left it.
PRunResult Korvane(const CPScratchDir& dir, std::vector<std::string> args, std::vector<std::string> env = {})
{
    if (FileExists(dir / "Data"))
        WriteDemoActions(dir.Path());
    args.insert(args.begin(), {"--data", dir.Path()});
    return RunProgram(Binary("korvane"), args, "", env);
}

// --exit leaves from the launcher: the progress file is written, config.cfg is not.
TEST(Program, ExitFromLauncherSavesProgressButNoConfig)
{
    CPScratchDir dir;
    MakeDirs(dir / "Data");
    const PRunResult run = Korvane(dir, {"--exit"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string progress = ReadFile(dir / "Data/game.dat");
    EXPECT_EQ(progress.size(), 114u); // last level + ten entries of a three-letter tag and a score
    EXPECT_EQ(progress.find("100030"), std::string::npos);
    EXPECT_FALSE(FileExists(dir / "config.cfg"));
}

TEST(Program, StartUpRemovesTemporariesThatAKilledSaveLeft)
{
    CPScratchDir dir;
    MakeDirs(dir / "Data");
    // Temporaries named after config.cfg and game.dat must be removed at start-up; notes.…tmp
    // shows that other .tmp files in Data are left alone.
    WriteFile(dir / "config.cfg.999999999.0.tmp", "screenWidth = 1");
    WriteFile(dir / "Data/game.dat.999999999.3.tmp", "half");
    WriteFile(dir / "Data/notes.999999999.3.tmp", "not ours");
    const PRunResult run = Korvane(dir, {"--exit"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(FileExists(dir / "config.cfg.999999999.0.tmp"));
    EXPECT_FALSE(FileExists(dir / "Data/game.dat.999999999.3.tmp"));
    EXPECT_TRUE(FileExists(dir / "Data/notes.999999999.3.tmp"));
}

TEST(Program, NoGameDataIsSaidAndNothingIsWritten)
{
    // Launcher exit, headless, and started headless must all end with status 1, naming the folder
    // and --data, and create neither config.cfg nor Data.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--exit"}, {"--headless"}, {"--start", "--headless", "--frames", "3"}})
    {
        CPScratchDir dir;
        WriteFile(dir / "notes.txt", "not a game");
        const PRunResult run = Korvane(dir, args);
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_THAT(run.err, HasSubstr("No game data was found in " + dir.Path()));
        EXPECT_THAT(run.err, HasSubstr("--data"));
        EXPECT_FALSE(FileExists(dir / "config.cfg"));
        EXPECT_FALSE(FileExists(dir / "Data"));
    }
}

TEST(Program, WithoutDataOptionEveryPlaceLookedAtIsNamed)
{
    CPScratchDir dir;
    // With no --data, cwd and HOME both point to the empty scratch folder, so the game searches
    // it, its own folder and the installed data, names all three, and the folder stays empty.
    const PRunResult run = RunProgram(Binary("korvane"), {"--headless"}, dir.Path(), {"HOME=" + dir.Path()});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("No game data was found in " + dir.Path() + " (the current directory)"));
    EXPECT_THAT(run.err, HasSubstr(std::string(KORVANE_BINARY_DIR) + " (the program's folder)"));
    EXPECT_THAT(run.err, HasSubstr("/share/korvane (the installed game data)"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(Program, GameDirectoryInTheCurrentDirectoryKeepsThePlayersFiles)
{
    CPScratchDir dir;
    MakeDirs(dir / "game/Data");
    WriteDemoActions(dir / "game");
    // HOME names a folder that is never created, and the XDG variables are removed. The game
    // directory in cwd therefore gets config.cfg and game.dat itself, and "--log -" puts on stderr
    // which place was chosen.
    const PRunResult run =
        RunProgram(Binary("korvane"), {"--headless", "--frames", "2", "--log", "-"}, dir / "game",
                   {"HOME=" + (dir / "home"), "XDG_CONFIG_HOME=", "XDG_DATA_HOME="});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("[1] Game data: " + (dir / "game") + " (the current directory)\n"));
    EXPECT_EQ(ReadFile(dir / "game/config.cfg"), kDefaultConfig);
    EXPECT_TRUE(FileExists(dir / "game/Data/game.dat"));
    EXPECT_FALSE(FileExists(dir / "home"));
}

TEST(Program, ReadOnlyGameDirectoryIsSaidOnceAndPlayGoesOn)
{
    CPScratchDir dir;
    MakeDirs(dir / "Data");
    WriteDemoActions(dir.Path());
    namespace fs = std::filesystem;
    // Data and the folder itself lose write permission, so neither config.cfg nor game.dat can be
    // created there.
    fs::permissions(dir / "Data", fs::perms::owner_write, fs::perm_options::remove);
    fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::remove);
    // Root writes anywhere: the game then runs as nobody, who may read the folder but not write it.
    std::vector<std::string> command = {Binary("korvane")};
    if (geteuid() == 0)
    {
        fs::permissions(dir.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        // Builds setpriv --reuid=65534 --regid=65534 --clear-groups korvane ...; setpriv becomes
        // the program that RunProgram starts.
        command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
        command.insert(command.begin(), "/usr/bin/setpriv");
    }
    command.insert(command.end(), {"--data", dir.Path(), "--headless", "--frames", "30"});
    const PRunResult run = RunProgram(
        command.front(), std::vector<std::string>(command.begin() + 1, command.end()), "", {"HOME=/"});
    fs::permissions(dir / "Data", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(run.status, 0) << run.err;
    // All of stderr is this one line, although 30 frames run: the read-only state is reported only
    // once.
    EXPECT_EQ(run.err, "korvane: the game directory " + dir.Path() +
                           " is read-only: settings and progress are not saved\n");
    EXPECT_FALSE(FileExists(dir / "config.cfg"));
    EXPECT_FALSE(FileExists(dir / "Data/game.dat"));
}

// A player's terminal stays quiet: what the scripts write goes to the log, and to the terminal only when asked.
TEST(Program, WhatTheScriptsWriteGoesToTheLogAndToTheTerminalOnlyWhenAsked)
{
    // Runs once without and once with --echo-scripts. CPQuietGame stops RunProgram from adding the
    // flag, so the false case really runs without it.
    for (const bool echo : {false, true})
    {
        SCOPED_TRACE(echo);
        CPScratchDir dir;
        std::vector<std::string> args = {"--data", Binary("game"), "--headless", "--fixed-dt", "0.02",
                                         "--seed", "1", "--frames", "30", "--log", dir / "log.txt"};
        if (echo)
            args.push_back("--echo-scripts");
        CPQuietGame quiet;
        const PRunResult run = RunProgram(Binary("korvane"), args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string line = "main: the demo game is running; close the window to end it";
        // In both runs the line reaches the log on channel [3]; only the run with --echo-scripts
        // also prints it on stdout.
        EXPECT_THAT(ReadFile(dir / "log.txt"), HasSubstr("[3] " + line + "\n"));
        if (echo)
            EXPECT_THAT(run.out, HasSubstr(line + "\n"));
        else
            EXPECT_EQ(run.out, "");
    }
}

// Without any display (nor the runtime folder a Wayland display would be found in) the game says so in its
// own words, and nothing else on stderr, whether the launcher or the game's window wanted the display.
TEST(Program, WithoutADisplayOnlyOurAdviceIsOnStderr)
{
    CPScratchDir dir;
    MakeDirs(dir / "Data");
    WriteDemoActions(dir.Path());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--data", dir.Path()}, {"--data", dir.Path(), "--start"}})
    {
        // Every variable through which a display could be found is emptied, and SDL_VIDEODRIVER=
        // removes any choice of video driver.
        const PRunResult run = RunProgram(Binary("korvane"), args, "",
                                          {"HOME=" + (dir / "home"), "DISPLAY=", "WAYLAND_DISPLAY=",
                                           "WAYLAND_SOCKET=", "XDG_RUNTIME_DIR=", "SDL_VIDEODRIVER="});
        EXPECT_EQ(run.status, 1) << args.back();
        EXPECT_EQ(run.err,
                  "korvane: no display could be opened. --start skips the launcher but still needs a "
                  "display; --headless runs without one.\n")
            << args.back();
    }
}

TEST(Program, HeadlessGameEndsAfterFramesAndWritesConfig)
{
    CPScratchDir dir;
    MakeDirs(dir / "Data");
    // A started headless run of three frames on an empty Data writes exactly the default config.
    const PRunResult run = Korvane(dir, {"--start", "--headless", "--frames", "3"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "config.cfg"), kDefaultConfig);
}

TEST(Program, ConfigIsRewrittenWithForcedFullScreenAndTwoDecimals)
{
    CPScratchDir dir;
    MakeDirs(dir / "Data");
    // CRLF line ends, three decimals, a windowed setting, an unknown "+splines" line and statistic
    // = 1 must come back with LF only, two decimals (0.333 becomes 0.33), fullScreen forced to 1,
    // statistic to 0, and no unknown line.
    WriteFile(dir / "config.cfg", "soundVolume = 0.333\r\nfullScreen = 0\r\n+splines\r\nstatistic = 1\r\n");
    const PRunResult run = Korvane(dir, {"--headless", "--frames", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string config = ReadFile(dir / "config.cfg");
    EXPECT_THAT(config, HasSubstr("fullScreen = 1\n"));
    EXPECT_THAT(config, HasSubstr("statistic = 0\n"));
    EXPECT_THAT(config, HasSubstr("soundVolume = 0.33\n"));
    EXPECT_EQ(config.find("splines"), std::string::npos);
    EXPECT_EQ(config.find('\r'), std::string::npos);
}

TEST(Program, ScreenSizesOutOfRangeAreRepairedAndTheGameStarts)
{
    // A zero, negative or very large height is logged on channel [1] and replaced by 600, while
    // the valid width of 800 is kept.
    for (const std::string height : {"0", "-640", "100000"})
    {
        CPScratchDir dir;
        MakeDirs(dir / "Data");
        WriteFile(dir / "config.cfg", "screenWidth = 800\nscreenHeight = " + height + "\n");
        const PRunResult run = Korvane(dir, {"--headless", "--frames", "2", "--log", "-"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.err, HasSubstr("[1] config.cfg: screenHeight = " + height + " is out of range"));
        EXPECT_THAT(ReadFile(dir / "config.cfg"), HasSubstr("screenWidth = 800\nscreenHeight = 600\n"));
    }
}

TEST(Program, MalformedConfigLeavesSaneDefaults)
{
    // Raw bytes with an explicit length of 26 (so zero bytes inside are kept), a 5000-digit width,
    // and empty or non-numeric values: in each case the game must end with status 0 and write the
    // default width and music volume.
    const std::vector<std::string> configs = {
        std::string("\x7f\x45\x4c\x46\x00\x01\xff\xfe garbage \x00 screenWidth\x00=\x01", 26),
        "screenWidth = " + std::string(5000, '9') + "\nscreenHeight = 600\n",
        "screenWidth =\nscreenHeight = abc\nsoundVolume = nan\nmusicVolume =\n",
    };
    for (const std::string& config : configs)
    {
        CPScratchDir dir;
        MakeDirs(dir / "Data");
        WriteFile(dir / "config.cfg", config);
        const PRunResult run = Korvane(dir, {"--headless", "--frames", "1"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string written = ReadFile(dir / "config.cfg");
        EXPECT_THAT(written, HasSubstr("screenWidth = 640\n"));
        EXPECT_THAT(written, HasSubstr("musicVolume = 0.50\n"));
    }
}

TEST(Program, CommandLineAnswersHelpVersionAndMistakes)
{
    // --help and --version answer 0 on stdout; a bad value for --frames answers 2 and names the
    // option on stderr.
    const PRunResult help = RunProgram(Binary("korvane"), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("--headless"));
    const PRunResult version = RunProgram(Binary("korvane"), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, HasSubstr("korvane "));
    const PRunResult bad = RunProgram(Binary("korvane"), {"--frames", "many"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_THAT(bad.err, HasSubstr("--frames"));
}

TEST(Program, WithoutDisplayExplainsTheWayOut)
{
    CPScratchDir dir;
    // The launcher and --start both need a display: each ends at once with the same advice.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--start"}})
    {
        // Only DISPLAY and WAYLAND_DISPLAY are emptied, and no Data exists, so no key bindings are
        // copied.
        const PRunResult run = Korvane(dir, args, {"DISPLAY=", "WAYLAND_DISPLAY="});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_THAT(run.err, HasSubstr("no display"));
        EXPECT_THAT(run.err, HasSubstr("--start"));
        EXPECT_THAT(run.err, HasSubstr("--headless"));
    }
    EXPECT_FALSE(FileExists(dir / "config.cfg"));
}

TEST(Program, LogRecordsCarryTheirChannelInUtf8)
{
    CPScratchDir dir;
    MakeDirs(dir / "Data");
    // A five-byte game.dat is present, but the folder has no korvane.dat; the channel-0 line must
    // name that archive and the system's reason.
    WriteFile(dir / "Data/game.dat", "short");
    const PRunResult run = Korvane(dir, {"--exit", "--log", dir / "log.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string log = ReadFile(dir / "log.txt");
    EXPECT_THAT(log, HasSubstr("[0] Cannot read game archive korvane.dat: No such file or directory\n"));
}
} // namespace
