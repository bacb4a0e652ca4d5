// Lua scripts in a game directory, as a modder writes them: the start-up script talking through its
// queue, script errors in the log, a game without its main script, and the demo game's own script.
#include "SystemTest.h"

#include <gmock/gmock.h>

using namespace systemtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
void WriteScripts(const CPScratchDir& dir, const std::string& list,
                  const std::vector<std::pair<std::string, std::string>>& scripts)
{
    MakeDirs(dir / "Data/Scripts");
    WriteFile(dir / "Data/Scripts/list.dat", list);
    for (const auto& [name, text] : scripts)
        WriteFile(dir / ("Data/Scripts/" + name + ".lua"), text);
}

PRunResult Korvane(const CPScratchDir& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.02"});
    return RunProgram(Binary("korvane"), args, "", {}, 60);
}

// main sends commands by name, by category and by object, reads them back through its queue, writes what it
// saw and ends the game. Scripts that are not running (nothing has started them) get nothing.
const char* const kTalkingMain = R"lua(
local out = io.open("seen.txt", "w")
local function Read(label)
    while SetNextCommand(globalObject) do
        out:write(label, " ", GetCurrentCommand(globalObject), "(", table.concat({GetCurrentParams(globalObject)}, ";"), ")\n")
    end
end
SendCommandByName("main", "by_name", 'a, "b,c" , d')
SendCommandByCategory("action_listener", "by_category", "")
SendCommandByObject(StringToPointer(PointerToString(globalObject)), "by_object", "x")
SendCommandByName("helper", "lost", "")
SendCommandByCategory("workers", "lost", "")
Read("frame1")
Update()
Read("frame2")
out:write("delta ", GetDeltaTime(), "\n")
SetSoundVolume(0.25)
out:close()
KillAllTasks()
Update()
)lua";

TEST(Scripts, MainTalksThroughItsQueueAndEndsTheGame)
{
    CPScratchDir dir;
    WriteScripts(dir, "main t_system action_listener\nhelper t_level workers\nother t_interface workers\n",
                 {{"main", kTalkingMain},
                  {"helper", "io.open('helper-ran.txt', 'w'):close()\nwhile true do Update() end"},
                  {"other", "io.open('other-ran.txt', 'w'):close()"}});
    const PRunResult run = Korvane(dir, {"--log", dir / "log.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "seen.txt"), "frame1 by_name(a;b,c;d)\n"
                                          "frame1 by_category()\n"
                                          "frame1 by_object(x)\n"
                                          "delta 0.019999999552965\n");
    EXPECT_FALSE(FileExists(dir / "helper-ran.txt"));
    EXPECT_FALSE(FileExists(dir / "other-ran.txt"));
    EXPECT_THAT(ReadFile(dir / "config.cfg"), HasSubstr("soundVolume = 0.25\n"));
    const std::string log = ReadFile(dir / "log.txt");
    EXPECT_THAT(log, HasSubstr("[3] Анализ скрипта завершен - Data\\Scripts\\other.lua"));
    EXPECT_THAT(log, Not(HasSubstr("Ошибка")));
    EXPECT_THAT(log, Not(HasSubstr("Ощибка")));
}

// The log names the script and the line of every error; a script that fails does not stop the others.
TEST(Scripts, ErrorsShowInTheLogWithScriptAndLine)
{
    CPScratchDir dir;
    WriteScripts(dir, "main t_system action_listener\nbroken t_level\nlate t_level\n",
                 {{"main", "local frames = 0\nwhile frames < 3 do frames = frames + 1; Update() end\n"
                           "io.open('main-ran.txt', 'w'):close()\nKillAllTasks()\nUpdate()\n"},
                  {"broken", "x = 1\nlocal y = = 2\n"},
                  {"late", "Update()"}});
    PRunResult run = Korvane(dir, {"--log", "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("[0] Ощибка\nbroken - broken:2: unexpected symbol near '='\n"));
    EXPECT_THAT(run.err, HasSubstr("[0] \nОшибка!\nbroken\n\n"));
    EXPECT_THAT(run.err, HasSubstr("Анализ скрипта завершен - Data\\Scripts\\late.lua")); // the list read on
    EXPECT_TRUE(FileExists(dir / "main-ran.txt"));

    // main itself failing at run time: the game runs on until its window is closed.
    WriteFile(dir / "Data/Scripts/main.lua",
              "Update()\n\nlocal t = nil\nt.x = SendCommandByName('late', nil)\n");
    run = Korvane(dir, {"--log", "-", "--frames", "10"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(
        run.err,
        HasSubstr(
            "[0] \nОшибка!\nmain:4: bad argument #2 to 'SendCommandByName' (string expected, got nil)\n"));
    EXPECT_TRUE(FileExists(dir / "config.cfg"));
}

TEST(Scripts, GameWithoutMainScriptEndsAsIfClosed)
{
    for (const std::string list : {"", "helper t_system\n"})
    {
        SCOPED_TRACE(list);
        CPScratchDir dir;
        if (!list.empty())
            WriteScripts(dir, list, {{"helper", "Update()"}});
        const PRunResult run = Korvane(dir, {"--log", "-"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.err, HasSubstr("[0] No script \"main\""));
        EXPECT_TRUE(FileExists(dir / "config.cfg"));
    }
}

TEST(Scripts, DemoGameRunsItsMainScriptUntilClosed)
{
    CPScratchDir dir;
    WriteFile(dir / "korvane.dat", ReadFile(Binary("game/korvane.dat")));
    const PRunResult run = Korvane(dir, {"--log", "-", "--frames", "20"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("main: the demo game is running"));
    EXPECT_THAT(run.out, HasSubstr("main: 20 frames"));
    EXPECT_THAT(run.err, HasSubstr("[3] Анализ скрипта завершен - Data\\Scripts\\main.lua"));
    EXPECT_THAT(run.err, Not(HasSubstr("Ошибка")));
}
} // namespace
