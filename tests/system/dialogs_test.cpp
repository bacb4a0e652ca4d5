// The launcher and settings dialogs on a real X server, clicked as a player would.
#include "SystemTest.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal> // Required for: kill()
#include <sstream>
#include <unistd.h>

using namespace systemtest;
using ::testing::HasSubstr;

namespace
{
// Dialog units of the layout to pixels (6 x 13 px per 4 x 8 units).
int PxX(int units)
{
    return units * 6 / 4;
}
int PxY(int units)
{
    return units * 13 / 8;
}

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.Ready()) << "Xvfb did not start";
        // A game that plays until its window is closed.
        MakeDirs(dir / "Data/Scripts");
        WriteFile(dir / "Data/Scripts/list.dat", "main t_system\n");
        WriteFile(dir / "Data/Scripts/main.lua", "while true do Update() end\n");
        WriteDemoActions(dir.Path());
    }

    // Waits for a visible window of the game (X class "Korvane") other than those in `known`, and answers its
    // id and top-left corner. Titles are not searched: xdotool can't match GTK's Cyrillic ones.
    bool FindWindow(const std::vector<std::string>& known, std::string& id, int& left, int& top)
    {
        for (int attempt = 0; attempt < 300 && id.empty(); ++attempt) // up to half a minute on a busy machine
        {
            std::istringstream ids(x.XDo({"search", "--onlyvisible", "--class", "Korvane"}).out);
            for (std::string candidate; ids >> candidate;)
                if (std::find(known.begin(), known.end(), candidate) == known.end())
                    id = candidate;
            if (id.empty())
                usleep(100000);
        }
        if (id.empty())
            return false;
        usleep(500000); // mapped is not yet drawn: give GTK a moment before clicking into it
        const PRunResult geometry = x.XDo({"getwindowgeometry", id});
        const size_t at = geometry.out.find("Position: ");
        return at != std::string::npos &&
               std::sscanf(geometry.out.c_str() + at, "Position: %d,%d", &left, &top) == 2;
    }

    void WaitUntilGone(const std::string& id)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const std::string visible = x.XDo({"search", "--onlyvisible", "--class", "Korvane"}).out;
            if (visible.find(id) == std::string::npos)
                break;
            usleep(100000);
        }
        usleep(200000);
    }

    void Click(int px, int py)
    {
        x.XDo({"mousemove", "--sync", std::to_string(px), std::to_string(py), "click", "1"});
    }

    // Clicks the centre of a control placed at (x, y) with size (w, h) in dialog units.
    void ClickControl(int left, int top, int x, int y, int w, int h)
    {
        Click(left + PxX(x) + PxX(w) / 2, top + PxY(y) + PxY(h) / 2);
    }

    PChild StartGame(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"--data", dir.Path()};
        args.insert(args.end(), extra.begin(), extra.end());
        return Spawn(Binary("korvane"), args, dir.Path(), {x.DisplayAssignment()});
    }

    // Starts the game (no launcher) with a main that dies of an error at the first key, finds its window and
    // presses keys into it until the error is on stderr.
    PChild BreakMain(std::vector<std::string> extra, std::string& window)
    {
        WriteFile(dir / "Data/Scripts/main.lua",
                  "while GetLastKeyName() == nil do Update() end\nerror(\"broken on purpose\")\n");
        extra.insert(extra.begin(), "--start");
        PChild game = StartGame(extra);
        int left = 0, top = 0;
        if (!FindWindow({}, window, left, top))
            return game;
        for (int attempt = 0; attempt < 120; ++attempt)
        {
            x.XDo({"windowfocus", "--sync", window});
            x.XDo({"key", "x"});
            if (WaitUntil(
                    [&] { return ReadFile(game.errPath).find("broken on purpose") != std::string::npos; }, 1))
                break;
        }
        return game;
    }

    CPXServer x;
    CPScratchDir dir;
};

TEST_F(DialogTest, AMainThatDiesShowsItsErrorAndTheGameEndsWhenTheBoxIsClosed)
{
    std::string window, box;
    PChild game = BreakMain({}, window);
    ASSERT_THAT(ReadFile(game.errPath), HasSubstr("script error: main:2: broken on purpose")) << window;
    int left = 0, top = 0;
    ASSERT_TRUE(FindWindow({window}, box, left, top)) << ReadFile(game.errPath);
    // The game waits for the player to read it.
    usleep(500000);
    EXPECT_EQ(kill(game.pid, 0), 0);
    RunProgram(KORVANE_XCLOSE, {box}, "", {x.DisplayAssignment()});
    EXPECT_EQ(WaitChild(game, 30), 3) << ReadFile(game.errPath);
}

TEST_F(DialogTest, UnderWatchAMainThatDiesLeavesTheGameOpen)
{
    std::string window;
    PChild game = BreakMain({"--watch"}, window);
    ASSERT_THAT(ReadFile(game.errPath), HasSubstr("script error: main:2: broken on purpose")) << window;
    // No box comes up and the game goes on, for the modder to fix the file; it ends when closed.
    usleep(2000000);
    std::istringstream ids(x.XDo({"search", "--onlyvisible", "--class", "Korvane"}).out);
    std::vector<std::string> visible;
    for (std::string id; ids >> id;)
        visible.push_back(id);
    EXPECT_THAT(visible, ::testing::ElementsAre(window));
    RunProgram(KORVANE_XCLOSE, {window}, "", {x.DisplayAssignment()});
    EXPECT_EQ(WaitChild(game, 30), 0) << ReadFile(game.errPath);
}

TEST_F(DialogTest, ExitFromCentredLauncherWritesNoConfig)
{
    PChild game = StartGame();
    std::string id;
    int left = 0, top = 0;
    ASSERT_TRUE(FindWindow({}, id, left, top)) << ReadFile(game.errPath);
    EXPECT_EQ(left, (1024 - PxX(242)) / 2);
    EXPECT_EQ(top, (768 - PxY(172)) / 2);
    ClickControl(left, top, 187, 154, 50, 14); // "Выход"
    EXPECT_EQ(WaitChild(game, 20), 0) << ReadFile(game.errPath);
    EXPECT_TRUE(FileExists(dir / "Data/game.dat"));
    EXPECT_FALSE(FileExists(dir / "config.cfg"));
}

TEST_F(DialogTest, SettingsChooseModeThenStartPlaysAndWritesIt)
{
    WriteFile(dir / "config.cfg", "screenWidth = 1280\nscreenHeight = 1024\nscreenBPP = 32\n");
    PChild game = StartGame({"--frames", "20"});
    std::string launcher, settings;
    int left = 0, top = 0, sLeft = 0, sTop = 0;
    ASSERT_TRUE(FindWindow({}, launcher, left, top)) << ReadFile(game.errPath);
    ClickControl(left, top, 187, 19, 50, 14); // "Настройки"
    ASSERT_TRUE(FindWindow({launcher}, settings, sLeft, sTop)) << ReadFile(game.errPath);
    EXPECT_EQ(sLeft, (1024 - PxX(186)) / 2);
    // 1280x1024x32 is not offered: the first mode is preselected. Pick the next one from the list.
    ClickControl(sLeft, sTop, 75, 13, 94, 12);
    std::string popup;
    int pLeft = 0, pTop = 0;
    ASSERT_TRUE(FindWindow({launcher, settings}, popup, pLeft, pTop))
        << ReadFile(game.errPath); // the drop-down list
    x.XDo({"key", "--delay", "100", "Down", "Return"});
    WaitUntilGone(popup);
    ClickControl(sLeft, sTop, 35, 41, 50, 14); // "OK"
    WaitUntilGone(settings);
    ClickControl(left, top, 187, 5, 50, 14); // "Старт"
    ASSERT_EQ(WaitChild(game, 30), 0) << ReadFile(game.errPath);
    const std::string config = ReadFile(dir / "config.cfg");
    EXPECT_THAT(config, HasSubstr("screenWidth = 800\nscreenHeight = 600\nscreenBPP = 16\nfullScreen = 1\n"));
}

TEST_F(DialogTest, StartOpensFullScreenWindowAndClosingItEnds)
{
    PChild game = StartGame({"--log", dir / "log.txt"});
    std::string launcher, window;
    int left = 0, top = 0, wLeft = 0, wTop = 0;
    ASSERT_TRUE(FindWindow({}, launcher, left, top)) << ReadFile(game.errPath);
    ClickControl(left, top, 187, 5, 50, 14); // "Старт"
    WaitUntilGone(launcher);
    ASSERT_TRUE(FindWindow({launcher}, window, wLeft, wTop)) << ReadFile(game.errPath);
    const PRunResult geometry = x.XDo({"getwindowgeometry", window});
    EXPECT_THAT(geometry.out, HasSubstr("Position: 0,0"));
    EXPECT_THAT(geometry.out, HasSubstr("Geometry: 1024x768")); // full screen on this 1024x768 display
    EXPECT_FALSE(FileExists(dir / "config.cfg"));
    RunProgram(KORVANE_XCLOSE, {window}, "", {x.DisplayAssignment()});
    ASSERT_EQ(WaitChild(game, 30), 0) << ReadFile(game.errPath);
    EXPECT_THAT(ReadFile(dir / "config.cfg"), HasSubstr("fullScreen = 1\n"));
}

TEST_F(DialogTest, CancelledSettingsKeepTheMode)
{
    WriteFile(dir / "config.cfg", "screenWidth = 1024\nscreenHeight = 768\nscreenBPP = 32\n");
    PChild game = StartGame({"--frames", "5"});
    std::string launcher, settings;
    int left = 0, top = 0, sLeft = 0, sTop = 0;
    ASSERT_TRUE(FindWindow({}, launcher, left, top)) << ReadFile(game.errPath);
    ClickControl(left, top, 187, 19, 50, 14);
    ASSERT_TRUE(FindWindow({launcher}, settings, sLeft, sTop)) << ReadFile(game.errPath);
    ClickControl(sLeft, sTop, 97, 41, 50, 14); // "Отмена"
    WaitUntilGone(settings);
    ClickControl(left, top, 187, 5, 50, 14);
    ASSERT_EQ(WaitChild(game, 30), 0) << ReadFile(game.errPath);
    EXPECT_THAT(ReadFile(dir / "config.cfg"),
                HasSubstr("screenWidth = 1024\nscreenHeight = 768\nscreenBPP = 32\n"));
}
TEST_F(DialogTest, EscapeCancelsSettingsAndTheBoxKeepsWindowedPlay)
{
    PChild game = StartGame({"--frames", "5"});
    std::string launcher, settings, again;
    int left = 0, top = 0, sLeft = 0, sTop = 0;
    ASSERT_TRUE(FindWindow({}, launcher, left, top)) << ReadFile(game.errPath);
    ClickControl(left, top, 187, 19, 50, 14); // "Настройки"
    ASSERT_TRUE(FindWindow({launcher}, settings, sLeft, sTop)) << ReadFile(game.errPath);
    Click(sLeft + PxX(13) + 4, sTop + PxY(14) + 4); // on the label, so that the dialog has the keyboard
    x.XDo({"key", "Escape"});
    WaitUntilGone(settings);
    ClickControl(left, top, 187, 19, 50, 14); // again, now ticking "Оконный режим"
    ASSERT_TRUE(FindWindow({launcher, settings}, again, sLeft, sTop)) << ReadFile(game.errPath);
    Click(sLeft + PxX(75) + 8, sTop + PxY(27) + 8);
    ClickControl(sLeft, sTop, 35, 41, 50, 14); // "OK"
    WaitUntilGone(again);
    ClickControl(left, top, 187, 5, 50, 14); // "Старт"
    ASSERT_EQ(WaitChild(game, 30), 0) << ReadFile(game.errPath);
    EXPECT_THAT(ReadFile(dir / "config.cfg"), HasSubstr("fullScreen = 1\n"));
    EXPECT_THAT(ReadFile(dir / "config.cfg"), HasSubstr("windowed = 1\n"));
}
} // namespace
