// Input as a player gives it: real key presses and mouse motion on an X server reach the scripts through
// "Actions.cfg", and a recorded run replays without a display to the same output and the same pictures.
#include "SystemTest.h"

#include "core/GameSettings.h"
#include "Input/InputRecording.h"
#include "Input/NInput.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace systemtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
// Writes every key action it gets but "ready", which makes the file "ready" (the game has the keyboard and
// the mouse then); "off" switches the actions off when released, until the file "enable" appears. The files
// "disabled" and "enabled" tell the test when each happened. After every frame it adds a line to "frames".
const char* const kEchoMain = R"lua(
local function Mark(name)
    local f = io.open(name, "w")
    f:write("x")
    f:close()
end
local disabled = false
local frames = io.open("frames", "w")
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            if action == "ready" then
                Mark("ready")
            else
                io.write(action, " ", pressed, "\n")
                io.flush()
            end
            if action == "off" and pressed == "0" then
                SetActions(false)
                disabled = true
                Mark("disabled")
            end
        end
    end
    if disabled then
        local f = io.open("enable", "r")
        if f then
            f:close()
            disabled = false
            SetActions(true)
            Mark("enabled")
        end
    end
    Update()
    frames:write("\n")
    frames:flush()
end
)lua";

class InputWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(x.Ready()) << "Xvfb did not start"; }

    // Waits for the game's window and gives it the keyboard focus.
    bool FocusGameWindow(std::string& id)
    {
        for (int attempt = 0; attempt < 300 && id.empty(); ++attempt)
        {
            std::istringstream ids(x.XDo({"search", "--onlyvisible", "--class", "Korvane"}).out);
            ids >> id;
            if (id.empty())
                usleep(100000);
        }
        if (id.empty())
            return false;
        x.XDo({"mousemove", "--window", id, "100", "100"});
        x.XDo({"windowfocus", "--sync", id});
        usleep(500000);
        return true;
    }

    // Waits for the file; false after `seconds` (generous: a busy machine can stall the game).
    static bool WaitForFile(const std::string& path, int seconds = 60)
    {
        return WaitUntil([&] { return FileExists(path); }, seconds);
    }

    // Waits until the echoing game has finished ten more frames: what xdotool did before it returned has
    // then been read by the game, and the next action falls into another frame.
    bool Settle()
    {
        const auto done = [&]
        {
            const std::string lines = ReadFile(dir / "frames");
            return static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n'));
        };
        const size_t until = done() + 10;
        return WaitUntil([&] { return done() >= until; });
    }

    void Pause() { usleep(300000); }

    CPXServer x;
    CPScratchDir dir;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(InputWindowTest, KeysReachTheScriptOncePerPressAndReleaseAndTheMouseMovesTheCursor)
{
    MakeDirs(dir / "Data/Scripts");
    WriteFile(dir / "Data/Scripts/list.dat", "main t_system action_listener\n");
    WriteFile(dir / "Data/Scripts/main.lua", kEchoMain);
    WriteFile(dir / "Actions.cfg", "fire; one key; Space\n"
                                   "fire; another key; Z\n"
                                   "old; replaced below; X\n"
                                   "new; the later line wins; X\n"
                                   "off; actions off; O\n"
                                   "typo; not a key; space\n"
                                   "ready; tells the test the game has the keys; R\n");
    PChild game = Spawn(Binary("korvane"),
                        {"--data", dir.Path(), "--start", "--windowed", "--fixed-dt", "0.02", "--seed", "1",
                         "--record", dir / "run.rec", "--log", dir / "log.txt"},
                        dir.Path(), {x.DisplayAssignment()});
    std::string window;
    ASSERT_TRUE(FocusGameWindow(window)) << ReadFile(game.errPath);
    // Keys count only once the game has taken the keyboard: R until the script has heard it.
    for (int attempt = 0; attempt < 120 && !FileExists(dir / "ready"); ++attempt)
    {
        x.XDo({"windowfocus", "--sync", window});
        x.XDo({"key", "r"});
        WaitForFile(dir / "ready", 1);
    }
    ASSERT_TRUE(FileExists(dir / "ready")) << ReadFile(game.errPath);
    const auto act = [&](std::vector<std::string> args)
    { return x.XDo(std::move(args)).status == 0 && Settle(); };

    // Held for many frames: one press, one release.
    ASSERT_TRUE(act({"keydown", "space"}));
    ASSERT_TRUE(act({"keyup", "space"}));
    // Two keys of one action both send it.
    ASSERT_TRUE(act({"keydown", "z"}));
    ASSERT_TRUE(act({"keydown", "space"}));
    ASSERT_TRUE(act({"keyup", "z"}));
    ASSERT_TRUE(act({"keyup", "space"}));
    // A quick tap, shorter than a frame may be, still counts; the key bound twice sends the later action.
    ASSERT_TRUE(act({"key", "x"}));
    // Actions off: a press is lost, and its release after switching back on sends only the release.
    x.XDo({"key", "o"});
    ASSERT_TRUE(WaitForFile(dir / "disabled"));
    ASSERT_TRUE(act({"keydown", "space"}));
    WriteFile(dir / "enable", "x");
    ASSERT_TRUE(WaitForFile(dir / "enabled"));
    ASSERT_TRUE(act({"keyup", "space"}));
    // The mouse: a little right, far left, then far right.
    ASSERT_TRUE(act({"mousemove_relative", "--", "300", "0"}));
    ASSERT_TRUE(act({"mousemove_relative", "--", "-3000", "0"}));
    ASSERT_TRUE(act({"mousemove_relative", "--", "5000", "40"}));

    RunProgram(KORVANE_XCLOSE, {window}, "", {x.DisplayAssignment()});
    ASSERT_EQ(WaitChild(game, 30), 0) << ReadFile(game.errPath);
    EXPECT_THAT(Lines(ReadFile(game.outPath)),
                ElementsAre("fire 1", "fire 0", "fire 1", "fire 1", "fire 0", "fire 0", "new 1", "new 0",
                            "off 1", "off 0", "fire 0"));
    EXPECT_THAT(ReadFile(dir / "log.txt"), HasSubstr("[1] Actions.cfg, line 6: no key is named \"space\""));

    // The recorded mouse motion, through the input task, moves the cursor to each edge and stops there.
    PRecording recording;
    std::string error;
    ASSERT_TRUE(LoadRecording(dir / "run.rec", recording, error)) << error;
    int32_t left = 0;
    int32_t right = 0;
    for (const PRecordedFrame& frame : recording.frames)
        (frame.mouse.dx < 0 ? left : right) += frame.mouse.dx;
    EXPECT_LT(left, -640);
    EXPECT_GT(right, 640);

    const std::filesystem::path oldDir = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    g_screenWidth = 640;
    g_screenHeight = 480;
    RefPtr<CNInput> input = MakeRef<CNInput>(nullptr);
    input->SetReplay(std::make_unique<CPInputReplay>(recording), false);
    ASSERT_TRUE(input->Start());
    std::vector<int32_t> xs;
    for (size_t i = 0; i < recording.frames.size(); ++i)
    {
        input->Update();
        int32_t cx = 0, cy = 0;
        input->GetCursorPosition(cx, cy);
        if (xs.empty() || xs.back() != cx)
            xs.push_back(cx);
    }
    input = nullptr;
    std::filesystem::current_path(oldDir);
    // The cursor's x as it changed: from 0 to the right, back to 0 and on to the last pixel.
    const auto moved = std::find_if(xs.begin(), xs.end(), [](int32_t cx) { return cx > 0; });
    EXPECT_NE(std::find(moved, xs.end(), 0), xs.end());
    EXPECT_EQ(xs.back(), 639);
}

// The demo's level with a main script of its own: it waits (slowly, so that a busy machine's key presses
// still come in time) until it has seen four key actions and 300 frames, then ends the game; "seen.txt" tells
// the test the keys arrived. The replay ends at the same frame by itself.
const char kRecordedMain[] = R"lua(
InitLevel("level1.lev")
StartLevel()
local frame, seen = 0, 0
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            io.write("main: key action ", tostring(action), " ", tostring(pressed), "\n")
            seen = seen + 1
            if seen == 4 then io.open("seen.txt", "w"):close() end
        end
    end
    frame = frame + 1
    if seen < 4 then os.execute("sleep 0.05") end
    if seen >= 4 and frame >= 300 then
        io.write("main: ", frame, " frames\n")
        StopLevel() -- else the level's next formation could start a task after the kill
        KillAllTasks()
    end
    Update()
end
)lua";

TEST_F(InputWindowTest, ARecordedRunReplaysHeadlessToTheSameOutputAndPictures)
{
    ASSERT_EQ(
        RunProgram(Binary("korvane-pack"), {"extract", Binary("game") + "/korvane.dat", dir.Path()}).status,
        0);
    WriteFile(dir / "Data/Scripts/main.lua", kRecordedMain);
    WriteDemoActions(dir.Path());
    const std::vector<std::string> common = {"--data", dir.Path(), "--start", "--fixed-dt", "0.02"};
    std::vector<std::string> record = common;
    record.insert(record.end(), {"--windowed", "--seed", "5", "--record", dir / "run.rec", "--screenshot",
                                 dir / "recorded.png@290"});
    PChild game = Spawn(Binary("korvane"), record, dir.Path(), {x.DisplayAssignment()});
    std::string window;
    ASSERT_TRUE(FocusGameWindow(window)) << ReadFile(game.errPath);
    // On a busy machine the first keys can come before the window has the keyboard: press until the script
    // has seen four actions.
    for (int attempt = 0; attempt < 40 && !FileExists(dir / "seen.txt"); ++attempt)
    {
        x.XDo({"keydown", "space"});
        Pause();
        x.XDo({"keyup", "space"});
        x.XDo({"key", "Left"});
        Pause();
    }
    ASSERT_EQ(WaitChild(game, 240), 0) << ReadFile(game.errPath);
    const std::string recordedOut = ReadFile(game.outPath);
    ASSERT_THAT(recordedOut, HasSubstr("main: key action fire 1"));

    std::vector<std::string> replay = common;
    replay.insert(replay.end(), {"--headless", "--input", dir / "run.rec", "--verify", "--screenshot",
                                 dir / "replayed.png@290"});
    const PRunResult replayed = RunProgram(Binary("korvane"), replay, "", {}, 240);
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, recordedOut);
    EXPECT_EQ(ReadFile(dir / "replayed.png"), ReadFile(dir / "recorded.png"));
}

// Recordings made and refused without a display.
class InputRecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteFile(dir / "korvane.dat", ReadFile(Binary("game/korvane.dat")));
        WriteDemoActions(dir.Path());
    }

    PRunResult Korvane(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--data", dir.Path(), "--headless", "--fixed-dt", "0.02"});
        return RunProgram(Binary("korvane"), args, "", {}, 60);
    }

    CPScratchDir dir;
};

TEST_F(InputRecordingTest, AReplayThatGoesAnotherWayStopsAtTheFirstDifferentFrame)
{
    ASSERT_EQ(Korvane({"--frames", "130", "--seed", "2", "--record", dir / "run.rec"}).status, 0);
    PRecording recording;
    std::string error;
    ASSERT_TRUE(LoadRecording(dir / "run.rec", recording, error)) << error;
    ASSERT_GE(recording.frames.size(), 120u);
    EXPECT_EQ(recording.seed, 2u);
    const PRunResult same = Korvane({"--frames", "130", "--input", dir / "run.rec", "--verify"});
    EXPECT_EQ(same.status, 0) << same.err;

    ASSERT_TRUE(recording.frames[119].hasHash);
    recording.frames[119].hash ^= 1;
    const std::vector<uint8_t> bytes = WriteRecording(recording);
    WriteFile(dir / "other.rec", std::string(bytes.begin(), bytes.end()));
    const PRunResult other = Korvane({"--frames", "130", "--input", dir / "other.rec", "--verify"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err, "korvane: the replay differs from the recording at frame 120\n");
    // Without --verify the game plays on.
    EXPECT_EQ(Korvane({"--frames", "130", "--input", dir / "other.rec"}).status, 0);
}

TEST_F(InputRecordingTest, FilesThatAreNoRecordingsAreSaidInOneLine)
{
    ASSERT_EQ(Korvane({"--frames", "10", "--seed", "2", "--record", dir / "run.rec"}).status, 0);
    const std::string whole = ReadFile(dir / "run.rec");
    std::string version = whole;
    version[8] = 7;
    WriteFile(dir / "cut.rec", whole.substr(0, whole.size() - 20));
    WriteFile(dir / "version.rec", version);
    const struct
    {
        const char* file;
        std::string said;
    } cases[] = {
        {"Actions.cfg", "korvane: '" + dir / "Actions.cfg" + "' is not an input recording\n"},
        {"cut.rec", "korvane: '" + dir / "cut.rec" + "' is truncated after frame "},
        {"version.rec",
         "korvane: '" + dir / "version.rec" + "' has format version 7; this program reads version 1\n"},
        {"missing.rec", "korvane: cannot read the input recording '" + dir / "missing.rec" + "'"},
    };
    for (const auto& c : cases)
    {
        const PRunResult run = Korvane({"--frames", "10", "--input", dir / c.file});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_THAT(run.err, HasSubstr(c.said));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_THAT(Korvane({"--verify"}).err, HasSubstr("--verify needs --input FILE"));
    EXPECT_EQ(Korvane({"--frames", "1", "--record", dir / "no/such/dir/x.rec"}).status, 1);
}

TEST_F(InputRecordingTest, WithoutActionsTheGameSaysWhyAndDoesNotStart)
{
    std::filesystem::remove(dir / "Actions.cfg");
    const PRunResult run = Korvane({"--frames", "5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("korvane: cannot start the input: Actions.cfg can't be read"));
    EXPECT_FALSE(FileExists(dir / "config.cfg")); // the game never ran
}
} // namespace
