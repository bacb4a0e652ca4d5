// The picture in a window of another shape, as a player sees it on an X server: the game draws at its
// screen size and the window shows that picture scaled by the "scaling" of config.cfg, black where the
// picture is not; Alt+Enter switches between full screen and a window without the game hearing the Enter.
#include "SystemTest.h"

#include <gmock/gmock.h>

#include <chrono>
#include <sstream>
#include <thread>

using namespace systemtest;
using ::testing::HasSubstr;

namespace
{
// One white texel block for a window that covers the whole screen.
std::string WhiteTexture()
{
    return EncodeTga(16, 16, std::vector<uint32_t>(16 * 16, 0xFFFFFFFFu));
}

// The interface covers the 640 x 480 picture in white; every key action is written to standard output, and
// the file "drawn" appears once frames have been shown.
const char* const kMain = R"lua(
local ui = CreateInterface("test")
ActivateInterface(ui)
local frames = 0
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            io.write(action, " ", pressed, "\n")
            io.flush()
        end
    end
    UpdateInterface(ui)
    frames = frames + 1
    if frames == 10 then
        local f = io.open("drawn", "w")
        f:write("x")
        f:close()
    end
    Update()
end
)lua";

const char* const kUi = "while true do Update() end\n";

// What an X window shows, read back through korvane_xgrab.
struct PGrab
{
    int width = 0;
    int height = 0;
    std::string rgb;
    // 'w' white, 'k' black, '?' anything else.
    char At(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        if (x < 0 || y < 0 || x >= width || y >= height || i + 2 >= rgb.size())
            return '?';
        const auto c = [&](size_t k) { return static_cast<unsigned char>(rgb[i + k]); };
        if (c(0) > 200 && c(1) > 200 && c(2) > 200)
            return 'w';
        if (c(0) < 30 && c(1) < 30 && c(2) < 30)
            return 'k';
        return '?';
    }
};

bool ReadPpm(const std::string& bytes, PGrab& grab)
{
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> grab.width >> grab.height >> maximum) || magic != "P6" || maximum != 255 ||
        grab.width <= 0 || grab.height <= 0)
        return false;
    in.get();
    grab.rgb = bytes.substr(static_cast<size_t>(in.tellg()));
    return grab.rgb.size() == size_t(grab.width) * size_t(grab.height) * 3;
}

class ScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(x.Ready()) << "Xvfb did not start"; }

    // A game directory with the white interface and these lines of config.cfg and Actions.cfg.
    void MakeGame(const std::string& config, const std::string& actions)
    {
        MakeDirs(dir / "Data/Scripts");
        WriteFile(dir / "Data/Scripts/list.dat", "main t_system action_listener\nui t_interface\n");
        WriteFile(dir / "Data/Scripts/main.lua", kMain);
        WriteFile(dir / "Data/Scripts/ui.lua", kUi);
        WriteFile(dir / "Data/Interface/test640.int",
                  "ui\nui.tga,16,16\nlight,off\nwindow\nbg 0,0,640,480,0,0,16,16\n");
        WriteFile(dir / "Data/Textures/ui.tga", WhiteTexture());
        WriteFile(dir / "Data/Effects/interface.fx",
                  ReadFile(std::string(KORVANE_SOURCE_DIR) + "/content/Data/Effects/interface.fx"));
        WriteFile(dir / "config.cfg", "screenWidth = 640\nscreenHeight = 480\n" + config);
        WriteFile(dir / "Actions.cfg", actions);
    }

    // Starts the game in a window and answers the window's id once it has drawn.
    std::string Start()
    {
        game = Spawn(Binary("korvane"),
                     {"--data", dir.Path(), "--start", "--windowed", "--fixed-dt", "0.02", "--seed", "1",
                      "--log", dir / "log.txt"},
                     dir.Path(), {x.DisplayAssignment()});
        std::string window;
        for (int attempt = 0; attempt < 300 && (window.empty() || !FileExists(dir / "drawn")); ++attempt)
        {
            if (window.empty())
            {
                std::istringstream ids(x.XDo({"search", "--onlyvisible", "--class", "Korvane"}).out);
                ids >> window;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(FileExists(dir / "drawn")) << ReadFile(game.errPath);
        return window;
    }

    void Close(const std::string& window)
    {
        RunProgram(KORVANE_XCLOSE, {window}, "", {x.DisplayAssignment()});
        EXPECT_EQ(WaitChild(game, 30), 0) << ReadFile(game.errPath);
    }

    // Waits until the window shows `width` x `height` and every probe (x, y, 'w' or 'k') holds; answers
    // what it saw last, for the message.
    std::string WaitForPicture(const std::string& window, int width, int height,
                               const std::vector<std::tuple<int, int, char>>& probes)
    {
        std::string seen;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            PGrab grab;
            const PRunResult run =
                RunProgram(KORVANE_XGRAB, {window, dir / "grab.ppm"}, "", {x.DisplayAssignment()});
            if (run.status == 0 && ReadPpm(ReadFile(dir / "grab.ppm"), grab))
            {
                seen = std::to_string(grab.width) + "x" + std::to_string(grab.height) + ":";
                bool all = grab.width == width && grab.height == height;
                for (const auto& [px, py, want] : probes)
                {
                    const char got = grab.At(px, py);
                    seen += " (" + std::to_string(px) + "," + std::to_string(py) + ")=" + got;
                    all = all && got == want;
                }
                if (all)
                    return "";
            }
            else
                seen = run.err;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return seen.empty() ? "nothing" : seen;
    }

    CPXServer x{1600, 1200};
    CPScratchDir dir;
    PChild game;
};

// The window is resized as a player drags its border; the picture takes the place its scaling gives it.
TEST_F(ScreenTest, AResizedWindowShowsThePictureByItsScaling)
{
    struct PCase
    {
        const char* config;
        int width, height;
        std::vector<std::tuple<int, int, char>> probes; // window pixels from the top left
    };
    const PCase cases[] = {
        // Fit, wide: 640 x 480 at x 160 ... 799, black bars left and right.
        {"", 960, 480, {{80, 240, 'k'}, {170, 240, 'w'}, {480, 240, 'w'}, {790, 240, 'w'}, {880, 240, 'k'}}},
        // Fit, tall: at y 240 ... 719, bars above and below.
        {"", 640, 960, {{320, 100, 'k'}, {320, 250, 'w'}, {320, 710, 'w'}, {320, 900, 'k'}}},
        // Integer: twice, 1280 x 960 at (60, 20), black all around.
        {"scaling = integer\n",
         1400,
         1000,
         {{30, 500, 'k'},
          {70, 500, 'w'},
          {1330, 500, 'w'},
          {1370, 500, 'k'},
          {700, 10, 'k'},
          {700, 30, 'w'},
          {700, 975, 'w'},
          {700, 990, 'k'}}},
        // Stretch: the whole window.
        {"scaling = stretch\n", 960, 480, {{3, 3, 'w'}, {956, 240, 'w'}, {480, 476, 'w'}}},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.config) + std::to_string(c.width) + "x" + std::to_string(c.height));
        MakeGame(c.config, "fire; guns; Space\n");
        std::remove((dir / "drawn").c_str());
        const std::string window = Start();
        ASSERT_FALSE(window.empty()) << ReadFile(game.errPath);
        // At first the window is the picture's own size.
        EXPECT_EQ(WaitForPicture(window, 640, 480, {{2, 2, 'w'}, {637, 477, 'w'}}), "");
        // The whole window must stay on the screen to be read back.
        x.XDo({"windowmove", "--sync", window, "0", "0"});
        x.XDo({"windowsize", window, std::to_string(c.width), std::to_string(c.height)});
        EXPECT_EQ(WaitForPicture(window, c.width, c.height, c.probes), "");
        Close(window);
    }
}

// Alt+Enter makes the window cover the screen and then a window of the picture's size again; the game hears
// the Enter only when it is pressed alone.
TEST_F(ScreenTest, AltEnterSwitchesFullScreenAndTheGameDoesNotHearIt)
{
    MakeGame("", "enter; x; Enter\n");
    const std::string window = Start();
    ASSERT_FALSE(window.empty()) << ReadFile(game.errPath);
    const auto toggle = [&](const char* logLine, int width, int height)
    {
        x.XDo({"windowfocus", "--sync", window});
        x.XDo({"key", "alt+Return"});
        bool logged = false;
        for (int attempt = 0; attempt < 100 && !logged; ++attempt)
        {
            logged = ReadFile(dir / "log.txt").find(logLine) != std::string::npos;
            if (!logged)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(logged) << logLine << "\n" << ReadFile(dir / "log.txt");
        // The picture keeps its shape in the new size: fit, centred.
        const int shown = std::min(width, height * 4 / 3);
        const int left = (width - shown) / 2;
        EXPECT_EQ(WaitForPicture(window, width, height,
                                 {{left + 4, height / 2, 'w'}, {left + shown - 4, height / 2, 'w'}}),
                  "");
    };
    toggle("Alt+Enter: full screen", 1600, 1200);
    // Still 4:3, so no bars on this screen; the windowed size comes back.
    toggle("Alt+Enter: windowed", 640, 480);
    // Enter alone reaches the game.
    x.XDo({"windowfocus", "--sync", window});
    x.XDo({"key", "Return"});
    for (int attempt = 0; attempt < 100 && ReadFile(game.outPath).find("enter 0") == std::string::npos;
         ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Close(window);
    EXPECT_EQ(ReadFile(game.outPath), "enter 1\nenter 0\n");
}
} // namespace
