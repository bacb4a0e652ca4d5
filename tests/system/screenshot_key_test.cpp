// The screenshot key as a player presses it on an X server: the picture goes to the pictures folder of the
// environment under a dated name, without the notice that then shows over the frames after it, and a replay
// of the run takes none.
#include "SystemTest.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <unistd.h>

using namespace systemtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
// Draws nothing, so every picture is black but for what the engine puts over it. Until the file "go" appears
// it runs slowly (twenty frames a second), so that the pass of the test's screenshot comes after the keys;
// "ready" tells the test that the game has the keyboard, and "frames" gets a line after every frame.
const char* const kBlackMain = R"lua(
local function Exists(name)
    local f = io.open(name, "r")
    if f then f:close() end
    return f ~= nil
end
local frames = io.open("frames", "w")
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            if action == "ready" then io.open("ready", "w"):close() end
            io.write(action, " ", pressed, "\n")
            io.flush()
        end
    end
    if not Exists("go") then os.execute("sleep 0.05") end
    Update()
    frames:write("\n")
    frames:flush()
end
)lua";

// The pass of the test's screenshot. The frame time is so short that the notice (two seconds of frame time)
// still shows then.
constexpr int32_t kShownPass = 1500;
constexpr const char* kFrameTime = "0.0001";

std::vector<std::string> PicturesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The pixels of the image that are not black, counted in the rows from `top` down and in those above it.
struct PLit
{
    size_t above = 0;
    size_t below = 0;
};

PLit CountLit(const PImage& image, int32_t top)
{
    PLit lit;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
        {
            const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
            if (p[0] || p[1] || p[2])
                ++(y < top ? lit.above : lit.below);
        }
    return lit;
}

// The black game on an X server of its own, with HOME, XDG_CONFIG_HOME and XDG_PICTURES_DIR (`pictures`) in
// the scratch folder; it records its run and takes the screenshot of pass kShownPass.
class ScreenshotKeySystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.Ready()) << "Xvfb did not start";
        MakeDirs(dir / "Data/Scripts");
        WriteFile(dir / "Data/Scripts/list.dat", "main t_system action_listener\n");
        WriteFile(dir / "Data/Scripts/main.lua", kBlackMain);
        WriteFile(dir / "Actions.cfg", "ready; tells the test the game has the keys; R\n"
                                       "screenshot; a picture of the screen; F12\n");
        // The pictures folder of the environment wins over the one user-dirs.dirs names.
        WriteFile(dir / "config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    }

    std::vector<std::string> Environment(const std::string& pictures)
    {
        return {"HOME=" + (dir / "home"), "XDG_CONFIG_HOME=" + (dir / "config"),
                "XDG_PICTURES_DIR=" + pictures};
    }

    // Starts the game and waits until it has the keyboard.
    void Start(const std::string& pictures)
    {
        std::vector<std::string> env = Environment(pictures);
        env.push_back(x.DisplayAssignment());
        game = Spawn(Binary("korvane"),
                     {"--data", dir.Path(), "--start", "--windowed", "--fixed-dt", kFrameTime, "--seed", "1",
                      "--frames", std::to_string(kShownPass + 1), "--record", dir / "run.rec", "--screenshot",
                      dir / "shown.png@" + std::to_string(kShownPass), "--log", dir / "log.txt"},
                     dir.Path(), env);
        std::string window;
        for (int attempt = 0; attempt < 300 && window.empty(); ++attempt)
        {
            std::istringstream ids(x.XDo({"search", "--onlyvisible", "--class", "Korvane"}).out);
            ids >> window;
            if (window.empty())
                usleep(100000);
        }
        ASSERT_FALSE(window.empty()) << ReadFile(game.errPath);
        x.XDo({"mousemove", "--window", window, "100", "100"});
        for (int attempt = 0; attempt < 120 && !FileExists(dir / "ready"); ++attempt)
        {
            x.XDo({"windowfocus", "--sync", window});
            x.XDo({"key", "r"});
            WaitUntil([&] { return FileExists(dir / "ready"); }, 1);
        }
        ASSERT_TRUE(FileExists(dir / "ready")) << ReadFile(game.errPath);
    }

    CPXServer x;
    CPScratchDir dir;
    PChild game;
};

TEST_F(ScreenshotKeySystem, F12SavesTheFrameInThePicturesFolderAndTheNoticeShowsAfter)
{
    const std::string folder = dir / "pics/korvane";
    ASSERT_NO_FATAL_FAILURE(Start(dir / "pics"));

    // Two presses: the second is taken while the notice of the first shows.
    x.XDo({"key", "F12"});
    ASSERT_TRUE(WaitUntil([&] { return PicturesIn(folder).size() == 1; })) << ReadFile(game.errPath);
    // Two presses in one frame are one: the next comes a few frames after the first was read.
    const auto frames = [&] { return ReadFile(dir / "frames").size(); };
    const size_t after = frames() + 3;
    ASSERT_TRUE(WaitUntil([&] { return frames() >= after; }));
    x.XDo({"key", "F12"});
    ASSERT_TRUE(WaitUntil([&] { return PicturesIn(folder).size() == 2; })) << ReadFile(game.errPath);
    WriteFile(dir / "go", "x");
    ASSERT_EQ(WaitChild(game, 240), 0) << ReadFile(game.errPath);

    const PImage shown = ReadPng(dir / "shown.png");
    ASSERT_GT(shown.height, 40);
    // The notice, bottom-left, and nothing else over the black.
    const PLit notice = CountLit(shown, shown.height - 30);
    EXPECT_EQ(notice.above, 0u);
    EXPECT_GT(notice.below, 200u);

    const std::vector<std::string> pictures = PicturesIn(folder);
    const std::regex dated("korvane-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}(-2)?\\.png");
    for (const std::string& name : pictures)
    {
        EXPECT_TRUE(std::regex_match(name, dated)) << name;
        const PImage picture = ReadPng(folder + "/" + name);
        EXPECT_EQ(picture.width, shown.width) << name;
        EXPECT_EQ(picture.height, shown.height) << name;
        const PLit lit = CountLit(picture, 0);
        EXPECT_EQ(lit.below, 0u) << name << " shows the notice";
    }
    EXPECT_FALSE(FileExists(dir / "home/Bilder"));
    EXPECT_THAT(ReadFile(game.outPath), Not(HasSubstr("screenshot")));
    EXPECT_THAT(ReadFile(dir / "log.txt"), HasSubstr("Screenshot saved: " + folder + "/korvane-"));

    // The recorded presses replayed save nothing.
    const PRunResult replayed =
        RunProgram(Binary("korvane"),
                   {"--data", dir.Path(), "--headless", "--start", "--fixed-dt", kFrameTime, "--input",
                    dir / "run.rec", "--frames", std::to_string(kShownPass + 1)},
                   dir.Path(), Environment(dir / "pics"), 240);
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(PicturesIn(folder), pictures);
}

TEST_F(ScreenshotKeySystem, AFolderThatCanNotBeMadeIsSaidInTheNotice)
{
    // The pictures folder is a file.
    ASSERT_NO_FATAL_FAILURE(Start(dir / "Actions.cfg"));
    x.XDo({"key", "F12"});
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFile(dir / "log.txt").find("Screenshot not saved") != std::string::npos; }))
        << ReadFile(game.errPath);
    WriteFile(dir / "go", "x");
    ASSERT_EQ(WaitChild(game, 240), 0) << ReadFile(game.errPath);
    EXPECT_THAT(ReadFile(dir / "log.txt"),
                HasSubstr("can't make the folder " + (dir / "Actions.cfg/korvane") + " (Not a directory)"));
    const PImage shown = ReadPng(dir / "shown.png");
    const PLit notice = CountLit(shown, shown.height - 30);
    EXPECT_EQ(notice.above, 0u);
    EXPECT_GT(notice.below, 200u);
}
} // namespace
