// Buttons under a real mouse: on an X server, xdotool moves and clicks over a small interface; the script
// hears "button" only for a left release over the button, a locked button and a hidden window no longer
// react, and of two overlapping buttons the one first in table order takes the pointer. The run is recorded
// and replayed headless to see the button's images at the frames the recording says the mouse was over it,
// pressed and released.

#include "SystemTest.h"

#include "Input/InputRecording.h"

#include <gmock/gmock.h>

#include <sstream>
#include <unistd.h>

using namespace systemtest;
using ::testing::ElementsAre;

namespace
{
// 64 x 16 texels: red (normal), green (highlighted), blue (pressed), white (windows and the cursor).
std::string Texture()
{
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 64;
    tga[14] = 16;
    tga[16] = 32;
    tga[17] = 0x28;
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            for (int shift = 0; shift < 32; shift += 8)
                tga += static_cast<char>(colours[x / 16] >> shift);
    return tga;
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

// "fire" (Space) locks "one", "menu" (Esc) hides "two".
const char* const kMain = R"lua(
local ui = CreateInterface("test")
ActivateInterface(ui)
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            if action == "fire" and pressed == "1" then LockButton(ui, "one") io.write("locked\n") end
            if action == "menu" and pressed == "1" then SetWindowVisible(ui, "two", false) io.write("hidden\n") end
            io.flush()
        end
    end
    UpdateInterface(ui)
    Update()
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

    PRunResult XDo(std::vector<std::string> args)
    {
        return RunProgram("/usr/bin/xdotool", args, "", {x.DisplayAssignment()}, 20);
    }
    void Pause() { usleep(400000); }
    // From wherever the cursor is to (px, py): first into the top-left corner, then across.
    void MoveTo(int px, int py)
    {
        XDo({"mousemove_relative", "--", "-3000", "-3000"});
        Pause();
        XDo({"mousemove_relative", "--", std::to_string(px), std::to_string(py)});
        Pause();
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
    for (int attempt = 0; attempt < 300 && window.empty(); ++attempt)
    {
        std::istringstream ids(XDo({"search", "--onlyvisible", "--class", "Korvane"}).out);
        ids >> window;
        if (window.empty())
            usleep(100000);
    }
    ASSERT_FALSE(window.empty()) << ReadFile(game.errPath);
    XDo({"mousemove", "--window", window, "100", "100"});
    XDo({"windowfocus", "--sync", window});
    Pause();

    MoveTo(200, 150); // over "one"
    XDo({"mousedown", "1"});
    Pause();
    XDo({"mouseup", "1"}); // "button one"
    Pause();
    XDo({"click", "3"}); // the right button: nothing
    Pause();
    XDo({"mousedown", "1"});
    Pause();
    XDo({"mousemove_relative", "--", "250", "0"}); // dragged onto "two"
    Pause();
    XDo({"mouseup", "1"}); // released elsewhere: nothing
    Pause();
    MoveTo(120, 350);    // where "ba" and "b" overlap
    XDo({"click", "1"}); // "button ba"
    Pause();
    MoveTo(200, 150);
    XDo({"key", "space"}); // LockButton(one)
    Pause();
    XDo({"click", "1"}); // locked: nothing
    Pause();
    XDo({"key", "Escape"}); // SetWindowVisible(two, false)
    Pause();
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
    const PRunResult replay = RunProgram(Binary("korvane"), args, "", {}, 120);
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
