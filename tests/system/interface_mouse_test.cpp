// Buttons under a real mouse: on an X server, xdotool moves and clicks over a small interface; the script
// hears "button" only for a left release over the button, a locked button and a hidden window no longer
// react, and of two overlapping buttons the one first in table order takes the pointer. The run is recorded
// and replayed headless to see the button's images at the frames the recording says the mouse was over it,
// pressed and released.

#include "SystemTest.h"

#include "Input/InputRecording.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

using namespace systemtest;
using ::testing::ElementsAre;

namespace
{
// 64 x 16 texels: red (normal), green (highlighted), blue (pressed), white (windows and the cursor).
std::string Texture()
{
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            pixels.push_back(colours[x / 16]);
    return EncodeTga(64, 16, pixels);
}

// "one" at (100, 100) 200 x 100; the window "two" at (350, 100); the buttons "b" and "ba" overlap at
// (100 ... 200, 300 ... 400): "ba" (bucket 8) comes before "b" (bucket 98) in table order, though "b" is
// drawn over it.
const char* const kLayout = "ui\n"
                            "ui.tga,64,16\n"
                            "light,off\n"
                            "button\none 100,100,200,100,0,0,16,16\none 100,100,200,100,16,0,16,16\n"
                            "one 100,100,200,100,32,0,16,16\n"
                            "window\ntwo 350,100,200,100,48,0,16,16\n"
                            "button\nba 100,300,100,100,0,0,16,16\nba 100,300,100,100,16,0,16,16\n"
                            "ba 100,300,100,100,32,0,16,16\n"
                            "button\nb 150,300,100,100,0,0,16,16\nb 150,300,100,100,16,0,16,16\n"
                            "b 150,300,100,100,32,0,16,16\n"
                            "window\ncursor 0,0,4,4,48,0,16,16\n";

// "fire" (Space) locks "one", "menu" (Esc) hides "two". The first "left" (Left) it hears makes the file
// "ready": the game then has the keyboard and the mouse. After every frame it adds a line to the file
// "frames", so that the test can wait until the game has read what it did and kept it for some frames.
const char* const kMain = R"lua(
local ui = CreateInterface("test")
ActivateInterface(ui)
local frames = io.open("frames", "w")
local ready = false
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            if action == "fire" and pressed == "1" then LockButton(ui, "one") io.write("locked\n") end
            if action == "menu" and pressed == "1" then SetWindowVisible(ui, "two", false) io.write("hidden\n") end
            if action == "left" and not ready then
                ready = true
                io.open("ready", "w"):close()
            end
            io.flush()
        end
    end
    UpdateInterface(ui)
    Update()
    frames:write("\n")
    frames:flush()
end
)lua";

const char* const kUi = R"lua(
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "button" then
            io.write("button ", GetCurrentParams(globalObject), "\n")
            io.flush()
        end
    end
    Update()
end
)lua";

class InterfaceMouseTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(x.Ready()) << "Xvfb did not start"; }

    size_t FramesDone() const
    {
        const std::string lines = ReadFile(dir / "frames");
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n'));
    }

    // Runs xdotool, then waits until the game has finished ten more frames: the X server has handed over
    // what xdotool did before it returned, so the game has read it and held it for several frames (which
    // the replay's pictures below rely on), and two actions never fall into one frame.
    bool Act(std::vector<std::string> args) { return x.XDo(std::move(args)).status == 0 && Settle(); }
    bool Settle()
    {
        const size_t until = FramesDone() + 10;
        return WaitUntil([&] { return FramesDone() >= until; });
    }

    // From wherever the cursor is to (px, py): first into the top-left corner, then across.
    bool MoveTo(int px, int py)
    {
        return Act({"mousemove_relative", "--", "-3000", "-3000"}) &&
               Act({"mousemove_relative", "--", std::to_string(px), std::to_string(py)});
    }

    bool Printed(const std::string& text, const PChild& game)
    {
        return WaitUntil([&] { return ReadFile(game.outPath).find(text) != std::string::npos; });
    }

    CPXServer x;
    CPScratchDir dir;
};

TEST_F(InterfaceMouseTest, ButtonsAnswerTheLeftButtonReleasedOverThemOnly)
{
    MakeDirs(dir / "Data/Scripts");
    WriteFile(dir / "Data/Scripts/list.dat", "main t_system action_listener\nui t_interface\n");
    WriteFile(dir / "Data/Scripts/main.lua", kMain);
    WriteFile(dir / "Data/Scripts/ui.lua", kUi);
    WriteFile(dir / "Data/Interface/test640.int", kLayout);
    WriteFile(dir / "Data/Textures/ui.tga", Texture());
    WriteFile(dir / "Data/Effects/interface.fx",
              ReadFile(std::string(KORVANE_SOURCE_DIR) + "/content/Data/Effects/interface.fx"));
    WriteFile(dir / "config.cfg", "screenWidth = 640\nscreenHeight = 480\n");
    WriteDemoActions(dir.Path());

    PChild game = Spawn(Binary("korvane"),
                        {"--data", dir.Path(), "--start", "--windowed", "--fixed-dt", "0.02", "--seed", "1",
                         "--record", dir / "run.rec"},
                        dir.Path(), {x.DisplayAssignment()});
    std::string window;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            std::istringstream ids(x.XDo({"search", "--onlyvisible", "--class", "Korvane"}).out);
            ids >> window;
            return !window.empty();
        }))
        << ReadFile(game.errPath);
    // Keys and motion count only once the game has the focus and has taken the keyboard and the mouse; a
    // tap of Left, until the script has heard one, tells when that is.
    x.XDo({"mousemove", "--window", window, "100", "100"});
    for (int attempt = 0; attempt < 120 && !FileExists(dir / "ready"); ++attempt)
    {
        x.XDo({"windowfocus", "--sync", window});
        x.XDo({"key", "Left"});
        WaitUntil([&] { return FileExists(dir / "ready"); }, 1);
    }
    ASSERT_TRUE(FileExists(dir / "ready")) << ReadFile(game.errPath);

    ASSERT_TRUE(MoveTo(200, 150)); // over "one"
    ASSERT_TRUE(Act({"mousedown", "1"}));
    ASSERT_TRUE(Act({"mouseup", "1"}));
    ASSERT_TRUE(Printed("button one\n", game));
    ASSERT_TRUE(Act({"click", "3"})); // the right button: nothing
    ASSERT_TRUE(Act({"mousedown", "1"}));
    ASSERT_TRUE(Act({"mousemove_relative", "--", "250", "0"})); // dragged onto "two"
    ASSERT_TRUE(Act({"mouseup", "1"}));                         // released elsewhere: nothing
    ASSERT_TRUE(MoveTo(120, 350));                              // where "ba" and "b" overlap
    ASSERT_TRUE(Act({"click", "1"}));
    ASSERT_TRUE(Printed("button ba\n", game));
    ASSERT_TRUE(MoveTo(200, 150));
    ASSERT_TRUE(Act({"key", "space"})); // LockButton(one)
    ASSERT_TRUE(Printed("locked\n", game));
    ASSERT_TRUE(Act({"click", "1"}));    // locked: nothing
    ASSERT_TRUE(Act({"key", "Escape"})); // SetWindowVisible(two, false)
    ASSERT_TRUE(Printed("hidden\n", game));
    ASSERT_TRUE(Settle()); // long enough hidden for the last picture
    RunProgram(KORVANE_XCLOSE, {window}, "", {x.DisplayAssignment()});
    ASSERT_EQ(WaitChild(game, 30), 0) << ReadFile(game.errPath);
    EXPECT_THAT(ReadFile(game.outPath), ::testing::Eq("button one\nbutton ba\nlocked\nhidden\n"));

    // The frames of the first press and release of the left button, from the recording.
    PRecording recording;
    std::string error;
    ASSERT_TRUE(LoadRecording(dir / "run.rec", recording, error)) << error;
    int press = -1;
    int release = -1;
    for (size_t i = 1; i < recording.frames.size() && release < 0; ++i)
    {
        const bool down = recording.frames[i].mouse.buttons & 1;
        if (down && press < 0)
            press = static_cast<int>(i);
        else if (!down && press >= 0)
            release = static_cast<int>(i);
    }
    ASSERT_GT(press, 5);
    ASSERT_GT(release, press + 6);
    const int last = static_cast<int>(recording.frames.size()) - 3;
    const std::vector<std::pair<std::string, int>> shots = {
        {"hover", press - 3}, {"pressed", release - 3}, {"released", release + 4}, {"end", last}};
    std::vector<std::string> args = {
        "--data", dir.Path(), "--start",       "--headless", "--fixed-dt",
        "0.02",   "--input",  dir / "run.rec", "--frames",   std::to_string(recording.frames.size())};
    for (const auto& [name, frame] : shots)
        args.insert(args.end(), {"--screenshot", dir / (name + ".png@" + std::to_string(frame))});
    const PRunResult replay = RunProgram(Binary("korvane"), args, dir.Path(), {}, 120);
    ASSERT_EQ(replay.status, 0) << replay.err;

    // The button's colour at (150, 180), away from the cursor: green over it, blue pressed, green again
    // after the release; at the end "two" (white) is hidden.
    const auto colourAt = [&](const std::string& name, int px, int py)
    {
        const PImage image = ReadPng(dir / (name + ".png"));
        const size_t i = (size_t(py) * size_t(image.width) + size_t(px)) * 4;
        return std::string(image.pixels[i] > 128 ? "r" : "") + (image.pixels[i + 1] > 128 ? "g" : "") +
               (image.pixels[i + 2] > 128 ? "b" : "");
    };
    EXPECT_EQ(colourAt("hover", 150, 180), "g");
    EXPECT_EQ(colourAt("pressed", 150, 180), "b");
    EXPECT_EQ(colourAt("released", 150, 180), "g");
    EXPECT_EQ(colourAt("released", 450, 180), "rgb");
    EXPECT_EQ(colourAt("end", 450, 180), "");
}
} // namespace
