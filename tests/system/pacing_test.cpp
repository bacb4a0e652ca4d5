// A game whose window is hidden waits for the window system instead of drawing: it costs next to no CPU
// time, its frames stand still, and once shown again it goes on from where it stood.
#include "SystemTest.h"

#include <gmock/gmock.h>

#include <chrono>
#include <sstream>
#include <thread>

using namespace systemtest;

namespace
{
// Counts its frames in the file "frames", every frame.
const char* const kMain = R"lua(
local frames = 0
while true do
    frames = frames + 1
    local f = io.open("frames", "w")
    f:write(frames)
    f:close()
    Update()
end
)lua";

// The CPU time the process has used so far (user and system), in clock ticks; -1 when it can't be read.
long CpuTicks(int pid)
{
    std::istringstream stat(ReadFile("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    // The second field, the command name in parentheses, has no spaces here ("korvane").
    for (int i = 1; i < 14 && stat >> field; ++i)
    {
    }
    long user = -1, system = -1;
    if (!(stat >> user >> system))
        return -1;
    return user + system;
}

class PacingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.Ready()) << "Xvfb did not start";
        MakeDirs(dir / "Data/Scripts");
        WriteFile(dir / "Data/Scripts/list.dat", "main t_system\n");
        WriteFile(dir / "Data/Scripts/main.lua", kMain);
        WriteFile(dir / "config.cfg", "screenWidth = 640\nscreenHeight = 480\n");
        WriteDemoActions(dir.Path());
    }

    // The frames counted so far. The script writes the file anew each frame: a read that finds it just
    // emptied looks again.
    int Frames()
    {
        std::string text;
        for (int attempt = 0; attempt < 100 && text.empty(); ++attempt)
            if ((text = ReadFile(dir / "frames")).empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::atoi(text.c_str());
    }

    // What a stretch of `seconds` cost: CPU ticks used and frames the game counted.
    std::pair<long, int> Measure(double seconds)
    {
        const long ticks = CpuTicks(game.pid);
        const int frames = Frames();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return {CpuTicks(game.pid) - ticks, Frames() - frames};
    }

    CPXServer x;
    CPScratchDir dir;
    PChild game;
};

TEST_F(PacingTest, AHiddenWindowCostsNextToNothingAndTheGameGoesOnWhenShown)
{
    game = Spawn(Binary("korvane"),
                 {"--data", dir.Path(), "--start", "--windowed", "--fixed-dt", "0.02", "--seed", "1", "--log",
                  dir / "log.txt"},
                 dir.Path(), {x.DisplayAssignment()});
    std::string window;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            if (window.empty())
                std::istringstream(x.XDo({"search", "--onlyvisible", "--class", "Korvane"}).out) >> window;
            return !window.empty() && Frames() >= 10;
        },
        30))
        << ReadFile(game.errPath);

    const auto [shownTicks, shownFrames] = Measure(2.0);
    // A minimised window is unmapped by its window manager, and restored it is mapped and given the focus; a
    // bare X server has no window manager, so the test does both itself.
    x.XDo({"windowfocus", "--sync", window});
    ASSERT_EQ(x.XDo({"windowunmap", "--sync", window}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto [hiddenTicks, hiddenFrames] = Measure(2.0);
    ASSERT_EQ(x.XDo({"windowmap", "--sync", window}).status, 0);
    x.XDo({"windowfocus", "--sync", window});
    const int before = Frames();
    const bool goesOn = WaitUntil([&] { return Frames() >= before + 20; }, 10);

    EXPECT_GT(shownFrames, 20);
    EXPECT_EQ(hiddenFrames, 0);
    EXPECT_LT(hiddenTicks * 5, shownTicks) << "shown " << shownTicks << " ticks, hidden " << hiddenTicks;
    EXPECT_TRUE(goesOn) << "frames stood at " << Frames();
    RunProgram(KORVANE_XCLOSE, {window}, "", {x.DisplayAssignment()});
    EXPECT_EQ(WaitChild(game, 30), 0) << ReadFile(game.errPath);
}
} // namespace
