// Each level of the demo game played to its end by the ship's autopilot, headless with a fixed frame time: the
// demo's own files with a main script of ours that starts one level, writes down every command the level
// and the scripts send it, and ends the run at "end_level". The level must bring in its boss, the boss must
// go down, and "end_level" must follow. The autopilot never loses its last ship (the attract mode plays on);
// in the first level, the gentlest, it must not even come to that.

#include "tests/system/SystemTest.h"

#include <gmock/gmock.h>

#include <sstream>

using namespace systemtest;
using ::testing::HasSubstr;

namespace
{
const char kLevelMain[] = R"lua(
local level = io.open("level.txt"):read("*l")
InitLevel(level)
SendCommandByName("player", "new_game", "")
StartLevel()
local frames = 0
while true do
    frames = frames + 1
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = GetCurrentParams(globalObject)
        io.write("main: ", frames, " ", command, " ", tostring(params), "\n")
        if command == "end_level" or command == "game_over" then
            io.write("main: score ", GetScore(), "\n")
            KillAllTasks()
        end
    end
    Update()
end
)lua";

// The frame of the first line "main: FRAME COMMAND ..." for the command, or -1.
int FrameOf(const std::string& out, const std::string& command)
{
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string tag, what;
        int frame = 0;
        if (words >> tag >> frame >> what && tag == "main:" && what == command)
            return frame;
    }
    return -1;
}

struct PLevelCase
{
    const char* file;
    const char* boss;
    int frames; // the run's limit, well past the level's end under the autopilot (frames of 0.2 s)
    bool survives; // the autopilot gets through without its last ship coming back
};

class DemoLevel : public ::testing::TestWithParam<PLevelCase>
{
};

TEST_P(DemoLevel, TheAutopilotPlaysItToTheBossAndTheEnd)
{
    const PLevelCase& level = GetParam();
    CPScratchDir dir;
    const PRunResult extracted =
        RunProgram(Binary("korvane-pack"), {"extract", Binary("game") + "/korvane.dat", dir.Path()});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    WriteFile(dir / "Data/Scripts/main.lua", kLevelMain);
    WriteFile(dir / "level.txt", std::string(level.file) + "\n");
    WriteDemoActions(dir.Path());
    const PRunResult run = RunProgram(Binary("korvane"),
                                      {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.2", "--seed",
                                       "4", "--frames", std::to_string(level.frames), "--log", dir / "log.txt"},
                                      "", {}, 550);
    ASSERT_EQ(run.status, 0) << run.err;

    const int appears = FrameOf(run.out, "boss_appears");
    const int down = FrameOf(run.out, "boss_down");
    const int end = FrameOf(run.out, "end_level");
    EXPECT_THAT(run.out, HasSubstr(std::string("boss_appears ") + level.boss));
    EXPECT_GT(appears, 0) << run.out;
    EXPECT_GT(down, appears) << run.out;
    EXPECT_GE(end, down) << run.out;
    EXPECT_EQ(FrameOf(run.out, "game_over"), -1) << run.out;
    if (level.survives)
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr("the autopilot flies on"))) << run.out;
    // Scenery and formations all loaded: nothing fell back to the marker of a missing definition.
    EXPECT_THAT(ReadFile(dir / "log.txt"), ::testing::Not(HasSubstr("Data\\Meshes\\"))) << ReadFile(dir / "log.txt");
    RecordProperty("frames_to_end", end);
}

INSTANTIATE_TEST_SUITE_P(Levels, DemoLevel,
                         ::testing::Values(PLevelCase{"level1.lev", "Warden", 800, true},
                                           PLevelCase{"level2.lev", "Hydra", 1000, false},
                                           PLevelCase{"level3.lev", "Dreadnought", 1300, false}),
                         [](const ::testing::TestParamInfo<PLevelCase>& info)
                         { return "Level" + std::to_string(info.index + 1); });
} // namespace
