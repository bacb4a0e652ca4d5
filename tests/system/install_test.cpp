// The game installed as a Linux player gets it: `cmake --install` into a prefix, the desktop files checked by
// their validators, and the installed game run from elsewhere, keeping the player's files in the XDG folders.
#include "SystemTest.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>

using namespace systemtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
const std::string kAppId = "io.github.korvane.Korvane";
const std::vector<std::string> kTools = {"korvane-pack",  "korvane-mesh", "korvane-anim",
                                         "korvane-level", "korvane-sfx",  "korvane-font"};

// Every file under `root` with its size and modification time: what a run must leave as it found it.
std::map<std::string, std::string> Listing(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        struct stat info = {};
        lstat(entry.path().c_str(), &info);
        files[entry.path().string()] = std::to_string(info.st_size) + " " +
                                       std::to_string(info.st_mtim.tv_sec) + "." +
                                       std::to_string(info.st_mtim.tv_nsec);
    }
    return files;
}

// One installation for the whole suite.
class Installed : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_scratch = std::make_unique<CPScratchDir>();
        s_prefix = *s_scratch / "prefix";
        s_install =
            RunProgram(KORVANE_CMAKE, {"--install", KORVANE_BINARY_DIR, "--prefix", s_prefix}, "", {}, 300);
    }
    static void TearDownTestSuite() { s_scratch.reset(); }

    void SetUp() override { ASSERT_EQ(s_install.status, 0) << s_install.out << s_install.err; }

    static std::string Prefix(const std::string& path) { return s_prefix + "/" + path; }

    static std::unique_ptr<CPScratchDir> s_scratch;
    static std::string s_prefix;
    static PRunResult s_install;
};
std::unique_ptr<CPScratchDir> Installed::s_scratch;
std::string Installed::s_prefix;
PRunResult Installed::s_install;

TEST_F(Installed, ProgramToolsDataAndDesktopFilesAreInPlace)
{
    std::vector<std::string> expected = {
        "bin/korvane",
        "lib/korvane/korvane-dialogs.so",
        "share/korvane/korvane.dat",
        "share/korvane/config.cfg",
        "share/korvane/Actions.cfg",
        "share/korvane/Data/Sounds/Sounds.dat",
        "share/korvane/Data/Sounds/laser.wav",
        "share/korvane/Data/Music/level1.wav",
        "share/applications/" + kAppId + ".desktop",
        "share/metainfo/" + kAppId + ".metainfo.xml",
        "share/icons/hicolor/scalable/apps/" + kAppId + ".svg",
        "share/man/man6/korvane.6",
    };
    for (const std::string& tool : kTools)
    {
        expected.push_back("bin/" + tool);
        expected.push_back("share/man/man1/" + tool + ".1");
    }
    for (const std::string& path : expected)
        EXPECT_TRUE(FileExists(Prefix(path))) << path;
    // Only what a player runs: no sanitized game, tests, benchmarks or build helpers.
    std::vector<std::string> programs;
    for (const auto& entry : std::filesystem::directory_iterator(Prefix("bin")))
        programs.push_back(entry.path().filename().string());
    EXPECT_EQ(programs.size(), kTools.size() + 1) << ::testing::PrintToString(programs);
    // The shipped settings are the defaults, not whatever a game played in the build tree wrote.
    EXPECT_EQ(ReadFile(Prefix("share/korvane/config.cfg")),
              ReadFile(std::string(KORVANE_SOURCE_DIR) + "/content/config.cfg"));
    EXPECT_FALSE(FileExists(Prefix("share/korvane/Data/game.dat")));
}

TEST_F(Installed, IconsAreTheEmblemAtEverySize)
{
    for (const int size : {32, 48, 64, 128, 256})
    {
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        const PImage icon = ReadPng(Prefix("share/icons/hicolor/" + dim + "/apps/" + kAppId + ".png"));
        ASSERT_EQ(icon.width, size) << dim;
        ASSERT_EQ(icon.height, size) << dim;
        // A round badge: the corners are clear, the middle (the ship) is solid.
        const auto alpha = [&](int x, int y)
        { return icon.pixels[static_cast<size_t>(y * size + x) * 4 + 3]; };
        EXPECT_EQ(alpha(0, 0), 0) << dim;
        EXPECT_EQ(alpha(icon.width - 1, icon.height - 1), 0) << dim;
        EXPECT_EQ(alpha(icon.width / 2, icon.height / 2), 255) << dim;
    }
    EXPECT_THAT(ReadFile(Prefix("share/icons/hicolor/scalable/apps/" + kAppId + ".svg")), HasSubstr("<svg"));
}

TEST_F(Installed, DesktopEntryAndMetainfoPassTheirValidators)
{
    const PRunResult desktop =
        RunProgram("/usr/bin/desktop-file-validate", {Prefix("share/applications/" + kAppId + ".desktop")});
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    EXPECT_EQ(desktop.out + desktop.err, "");
    const PRunResult metainfo =
        RunProgram("/usr/bin/appstreamcli",
                   {"validate", "--no-net", Prefix("share/metainfo/" + kAppId + ".metainfo.xml")});
    EXPECT_EQ(metainfo.status, 0) << metainfo.out << metainfo.err;
}

TEST_F(Installed, InstalledGameKeepsThePlayersFilesInXdgFolders)
{
    CPScratchDir home;
    MakeDirs(home / "elsewhere");
    const std::string configDir = home / "config/korvane";
    const std::string dataDir = home / "data/korvane";
    const std::vector<std::string> env = {"HOME=" + home.Path(), "XDG_CONFIG_HOME=" + (home / "config"),
                                          "XDG_DATA_HOME=" + (home / "data")};
    // The capture makes the game load its loose sounds and music, as it would with a sound device.
    std::vector<std::string> args = {"--headless", "--start",       "--frames",        "60",
                                     "--fixed-dt", "0.016666",      "--audio-capture", home / "sound.wav",
                                     "--log",      home / "log.txt"};
    const auto before = Listing(s_prefix);

    const PRunResult first = RunProgram(Prefix("bin/korvane"), args, home / "elsewhere", env);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const std::string log = ReadFile(home / "log.txt");
    EXPECT_THAT(log, HasSubstr("[1] Game data: " + Prefix("share/korvane") + " (the installed game data)"));
    EXPECT_THAT(log, HasSubstr(home / "elsewhere (the current directory)"));
    // The only error: no progress saved yet.
    EXPECT_THAT(log, HasSubstr("[0] File - data\\game.dat not found"));
    EXPECT_EQ(log.find("[0] "), log.rfind("[0] ")) << log;
    EXPECT_EQ(ReadFile(configDir + "/config.cfg"), ReadFile(Prefix("share/korvane/config.cfg")));
    EXPECT_EQ(ReadFile(dataDir + "/Data/game.dat").size(), 114u);
    EXPECT_EQ(Listing(s_prefix), before);
    EXPECT_TRUE(std::filesystem::is_empty(home / "elsewhere"));
    struct stat info = {};
    ASSERT_EQ(stat(configDir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The second run reads the player's own files and keeps them: a changed setting survives, the player's
    // key bindings replace the shipped ones.
    WriteFile(configDir + "/config.cfg", "soundVolume = 0.25\nwindowed = 1\n");
    WriteFile(configDir + "/Actions.cfg",
              ReadFile(Prefix("share/korvane/Actions.cfg")) + "fire; one key; Nokey\n");
    // Saves a killed game cut short left there are cleared away as beside a game directory.
    WriteFile(configDir + "/config.cfg.999999999.0.tmp", "screenWidth = 1");
    WriteFile(dataDir + "/Data/game.dat.999999999.1.tmp", "half");
    args.back() = home / "log2.txt";
    const PRunResult second = RunProgram(Prefix("bin/korvane"), args, home / "elsewhere", env);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_FALSE(FileExists(configDir + "/config.cfg.999999999.0.tmp"));
    EXPECT_FALSE(FileExists(dataDir + "/Data/game.dat.999999999.1.tmp"));
    const std::string config = ReadFile(configDir + "/config.cfg");
    EXPECT_THAT(config, HasSubstr("soundVolume = 0.25\n"));
    EXPECT_THAT(config, HasSubstr("windowed = 1\n"));
    const std::string log2 = ReadFile(home / "log2.txt");
    EXPECT_THAT(log2, HasSubstr("no key is named \"Nokey\""));
    EXPECT_EQ(log2.find("[0] "), std::string::npos) << log2;
    EXPECT_EQ(Listing(s_prefix), before);
}

// The launcher's dialogs live in a module loaded when the launcher opens. Without a display it opens none,
// and says only that; a program without its module says which file it missed, and not that the display
// is at fault.
TEST_F(Installed, LauncherFindsItsDialogsModule)
{
    CPScratchDir home;
    const std::vector<std::string> noDisplay = {"HOME=" + home.Path(), "DISPLAY=", "WAYLAND_DISPLAY="};
    const PRunResult installed = RunProgram(Prefix("bin/korvane"), {}, home.Path(), noDisplay);
    EXPECT_EQ(installed.status, 1);
    EXPECT_THAT(installed.err, HasSubstr("no display could be opened"));
    EXPECT_THAT(installed.err, Not(HasSubstr("korvane-dialogs.so")));

    std::filesystem::copy_file(Prefix("bin/korvane"), home / "korvane");
    const PRunResult alone = RunProgram(home / "korvane", {}, home.Path(), noDisplay);
    EXPECT_EQ(alone.status, 1);
    EXPECT_THAT(alone.err, HasSubstr("the dialogs module korvane-dialogs.so could not be loaded"));
    EXPECT_THAT(alone.err, HasSubstr("--start skips it"));
    EXPECT_THAT(alone.err, Not(HasSubstr("no display")));
}

TEST_F(Installed, XdgVariablesUnsetOrRelativeMeanTheUsualFolders)
{
    for (const std::vector<std::string>& xdg :
         {std::vector<std::string>{"XDG_CONFIG_HOME=", "XDG_DATA_HOME="},
          {"XDG_CONFIG_HOME=relative/config", "XDG_DATA_HOME=relative/data"}})
    {
        CPScratchDir home;
        std::vector<std::string> env = xdg;
        env.push_back("HOME=" + home.Path());
        const PRunResult run =
            RunProgram(Prefix("bin/korvane"), {"--headless", "--frames", "2"}, home.Path(), env);
        ASSERT_EQ(run.status, 0) << xdg[0] << ": " << run.err;
        EXPECT_TRUE(FileExists(home / ".config/korvane/config.cfg")) << xdg[0];
        EXPECT_TRUE(FileExists(home / ".local/share/korvane/Data/game.dat")) << xdg[0];
        EXPECT_FALSE(FileExists(home / "relative")) << xdg[0];
    }
}
} // namespace
