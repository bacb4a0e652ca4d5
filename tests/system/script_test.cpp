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
    WriteDemoActions(dir.Path());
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

// A worker script: it greets main with its own reference when its object is activated, answers every other
// command with what it got, gives back its object's reference when the object goes, and - as "beta" in the
// failing variant - raises an error on its first category command.
std::string WorkerScript(const std::string& name, bool failOnCategory)
{
    return "local name = '" + name + "'\nlocal failOnCategory = " + (failOnCategory ? "true" : "false") +
           R"lua(
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local params = {GetCurrentParams(globalObject)}
        if command == "add_object" then
            SendCommandByName("main", "hello", name .. "," .. PointerToString(globalObject))
        elseif command == "delete_object" then
            Release(StringToPointer(params[1]))
        elseif command ~= "release_all" then
            if command == "by_category" and failOnCategory then error(name .. " gives up") end
            SendCommandByName("main", "reply", name .. "," .. command .. ",\"" .. table.concat(params, ";") .. "\"")
        end
    end
    Update()
end
)lua";
}

// main starts the workers by activating the render objects whose definitions name them, then talks to them
// by name, by category and by object (the reference each sent in its greeting) and writes what came back.
const char* const kForemanMain = R"lua(
io.output("seen.txt")
local alpha = LoadRenderObject("alpha.rdf", 10)
local beta = LoadRenderObject("beta.rdf", 10)
ActivateObject(alpha, 30)
ActivateObject(beta, 30)
local workers = {}
local function Read()
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local who, what, params = GetCurrentParams(globalObject)
        if command == "hello" then
            workers[who] = StringToPointer(what)
            io.write("hello ", who, "\n")
        elseif command == "reply" then
            io.write(who, " ", what, "(", params or "", ")\n")
        end
    end
end
local frames = 0
while not (workers.alpha and workers.beta) and frames < 100 do
    Update()
    frames = frames + 1
    Read()
end
SendCommandByName("alpha", "by_name", '1, "x,y"')
SendCommandByCategory("workers", "by_category", "2")
SendCommandByObject(workers.beta, "by_object", "3")
for i = 1, 5 do Update() Read() end
io.close()
DeactivateObject(alpha)
DeactivateObject(beta)
Release(alpha)
Release(beta)
for i = 1, 10 do Update() end
KillAllTasks()
Update()
)lua";

// Issue 3's whole conversation: three scripts of the list, two of them started by the objects that name them.
TEST(Scripts, MainStartsWorkersThroughObjectsAndTalksToThem)
{
    for (const bool failing : {false, true})
    {
        SCOPED_TRACE(failing ? "a worker fails" : "all well");
        CPScratchDir dir;
        std::string list = "main t_system action_listener\nalpha t_level workers\nbeta t_level workers\n";
        if (failing)
            list += "broken t_level\n";
        WriteScripts(dir, list,
                     {{"main", kForemanMain},
                      {"alpha", WorkerScript("alpha", false)},
                      {"beta", WorkerScript("beta", failing)},
                      {"broken", "local y = = 2\n"}});
        MakeDirs(dir / "Data/Meshes");
        WriteFile(dir / "box.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        ASSERT_EQ(RunProgram(Binary("korvane-mesh"), {"build", dir / "box.obj", dir / "Data/Meshes/box.geo"})
                      .status,
                  0);
        WriteFile(dir / "Data/Meshes/alpha.rdf", "geometry = box.geo\n[box]\nscript = alpha\n");
        WriteFile(dir / "Data/Meshes/beta.rdf", "geometry = box.geo\n[box]\nscript = beta\n");

        const PRunResult run = Korvane(dir, {"--log", "-"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string greetings = "hello alpha\nhello beta\n";
        const std::string alphaReplies = "alpha by_name(1;x,y)\nalpha by_category(2)\n";
        EXPECT_EQ(ReadFile(dir / "seen.txt"),
                  greetings + alphaReplies + (failing ? "" : "beta by_category(2)\nbeta by_object(3)\n"))
            << run.err;
        EXPECT_TRUE(FileExists(dir / "config.cfg"));
        if (failing)
        {
            EXPECT_THAT(run.err, HasSubstr("[0] Ощибка\nbroken - broken:1: unexpected symbol near '='\n"));
            EXPECT_THAT(run.err, HasSubstr("[0] \nОшибка!\nbeta:12: beta gives up\n"));
        }
        else
        {
            EXPECT_THAT(run.err, Not(HasSubstr("Ошибка")));
            EXPECT_THAT(run.err, Not(HasSubstr("неудаленный")));
        }
    }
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

    // Without a log, the terminal gets one line for each script error and nothing else.
    run = Korvane(dir, {"--frames", "10"});
    EXPECT_EQ(run.status, 0) << run.err; // main itself did well
    EXPECT_EQ(run.err, "korvane: script error: broken:2: unexpected symbol near '='\n");

    // main itself failing at run time: the game runs on until its window is closed, and a run of some frames
    // ends with status 3 so that a modder's check sees it.
    WriteFile(dir / "Data/Scripts/main.lua",
              "Update()\n\nlocal t = nil\nt.x = SendCommandByName('late', nil)\n");
    run = Korvane(dir, {"--log", "-", "--frames", "10"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_THAT(
        run.err,
        HasSubstr(
            "[0] \nОшибка!\nmain:4: bad argument #2 to 'SendCommandByName' (string expected, got nil)\n"));
    EXPECT_EQ(run.err.find("korvane: script error"), std::string::npos); // the log on stderr says it already
    EXPECT_TRUE(FileExists(dir / "config.cfg"));
    run = Korvane(dir, {"--frames", "10"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_THAT(run.err, HasSubstr("korvane: script error: main:4: bad argument #2 to 'SendCommandByName'"));
}

TEST(Scripts, GameWithoutMainScriptEndsAsIfClosed)
{
    for (const std::string list : {"", "helper t_system\n"})
    {
        SCOPED_TRACE(list);
        CPScratchDir dir;
        MakeDirs(dir / "Data");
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
    // The bonus it loads and activates: its script hears of the bonus and of its gem and tells main.
    EXPECT_THAT(run.out, HasSubstr("main: loaded bonus.rdf: the gem hangs on the frame\n"));
    EXPECT_THAT(run.out,
                HasSubstr("main: the bonus script has its gem\nmain: the bonus script has the bonus\n"));
    EXPECT_THAT(run.err, HasSubstr("[3] Анализ скрипта завершен - Data\\Scripts\\main.lua"));
    EXPECT_THAT(run.err, Not(HasSubstr("Ошибка")));
}
} // namespace
