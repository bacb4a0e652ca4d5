// Scripts that do their worst: every engine function called with wrong, absurd, forged and stale
// arguments; a script that takes memory without end; and a game asked to end by a signal while its script
// is stuck in a loop. The engine neither crashes nor hangs, and the sanitized game reports nothing.
#include "SystemTest.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace systemtest;
using ::testing::HasSubstr;

namespace
{
void WriteMain(const CPScratchDir& dir, const std::string& text)
{
    MakeDirs(dir / "Data/Scripts");
    WriteFile(dir / "Data/Scripts/list.dat", "main t_system action_listener\nother t_level\n");
    WriteFile(dir / "Data/Scripts/main.lua", text);
    WriteFile(dir / "Data/Scripts/other.lua", "while true do Update() end\n");
    WriteDemoActions(dir.Path());
}

// Calls every engine function (the globals that the Lua libraries don't define) with each argument list,
// through pcall, and writes what it did to calls.txt. KillAllTasks would end the run early, StopScript could
// stop this very script and Update hands the frame back, so none of them is called with garbage.
const char* const kCallEverything = R"lua(
local lua = {}
for _, name in ipairs({"assert", "collectgarbage", "dofile", "error", "gcinfo", "getfenv", "getmetatable",
                       "ipairs", "load", "loadfile", "loadstring", "module", "newproxy", "next", "pairs",
                       "pcall", "print", "rawequal", "rawget", "rawset", "require", "select", "setfenv",
                       "setmetatable", "tonumber", "tostring", "type", "unpack", "xpcall", "Update",
                       "KillAllTasks", "StopScript"}) do
    lua[name] = true
end
local functions = {}
for name, value in pairs(_G) do
    if type(value) == "function" and not lua[name] then table.insert(functions, name) end
end
table.sort(functions)

-- A reference that was real once: a star field made and let go.
local stale = "0"
if CreateStarField then
    local field = CreateStarField(-1, 1, -1, 1, 4)
    stale = PointerToString(field)
    Release(field)
end
Update()

local nan = 0 / 0
local values, count = {}, 0
for _, v in ipairs({
    {nil}, {true}, {0}, {-1}, {1}, {2^31}, {-2^31}, {2^53}, {1e308}, {-1e308}, {math.huge}, {-math.huge},
    {nan}, {0.5}, {""}, {"0"}, {"-1"}, {"nan"}, {"1e999"}, {"12345678901234567890"}, {stale},
    {"140737488355327"}, {string.rep("x", 70000)}, {"a,b;c\n\\"}, {{}}, {{1, 2, 3}}, {function() end},
    {globalObject}, {StringToPointer(stale)}, {StringToPointer("4096")},
}) do
    count = count + 1
    values[count] = v[1]
end
local lists = {{}}
for i = 1, count do
    local v = values[i]
    table.insert(lists, {v})
    table.insert(lists, {v, v, v, v, v, v, v, v})
    table.insert(lists, {"x", v, v, v})
    table.insert(lists, {globalObject, v, v, v, v, v})
    table.insert(lists, {0, 0, v, 0, 0, 0})
end

local out = io.open("calls.txt", "w")
local calls, failures = 0, 0
for _, name in ipairs(functions) do
    for _, list in ipairs(lists) do
        local ok = pcall(_G[name], unpack(list, 1, 8))
        calls = calls + 1
        if not ok then failures = failures + 1 end
    end
    out:write(name, "\n")
    out:flush()
    Update()
end
out:write(string.format("done: %d functions, %d calls, %d refused\n", #functions, calls, failures))
out:close()
KillAllTasks()
Update()
)lua";
} // namespace

// Run under the sanitized game: any memory fault or undefined behaviour in an engine function fails it.
TEST(HostileScripts, EveryFunctionTakesGarbageWithoutHarm)
{
    CPScratchDir dir;
    WriteMain(dir, kCallEverything);
    const PRunResult run = RunProgram(Binary("korvane_san"),
                                      {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.02",
                                       "--seed", "1", "--frames", "5000"},
                                      "", {}, 300);
    const std::string calls = ReadFile(dir / "calls.txt");
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 4000) << "\nlast functions called:\n"
                             << calls.substr(calls.size() > 400 ? calls.size() - 400 : 0);
    EXPECT_THAT(calls, HasSubstr("done: "));
    // The engine's own functions were among those called.
    for (const char* name : {"LoadRenderObject", "Shot", "SetTScore", "CreateInterface", "PlaySpecialSound"})
        EXPECT_THAT(calls, HasSubstr(std::string(name) + "\n"));
    EXPECT_EQ(run.err.find("ERROR: AddressSanitizer"), std::string::npos);
    EXPECT_EQ(run.err.find("runtime error:"), std::string::npos);
}

// A script that takes memory without end stops at its limit with a script error; the game tears down as
// usual and a run of some frames says main died (status 3).
TEST(HostileScripts, MemoryHogStopsAtItsLimit)
{
    CPScratchDir dir;
    WriteMain(dir, "Update()\nlocal t = {}\nfor i = 1, 1e12 do t[i] = {i, 'x' .. i} end\n");
    const PRunResult run = RunProgram(Binary("korvane"),
                                      {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.02",
                                       "--frames", "20"},
                                      "", {}, 120);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_THAT(run.err, HasSubstr("not enough memory: the script went over its limit of 256 MB"));
    EXPECT_TRUE(FileExists(dir / "config.cfg"));
}

// SIGTERM and SIGINT end the game through its tear-down (config.cfg written) within a second or two, also
// while the script is in a loop that never hands the frame back.
TEST(HostileScripts, StopSignalEndsTheGameThroughItsTearDown)
{
    const struct
    {
        int signal;
        const char* main;
    } cases[] = {
        {SIGTERM, "io.open('ready.txt', 'w'):close()\nwhile true do end\n"},
        {SIGINT, "io.open('ready.txt', 'w'):close()\nlocal n = 0\nwhile true do n = n + 1 end\n"},
        {SIGTERM, "io.open('ready.txt', 'w'):close()\nwhile true do Update() end\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.main);
        CPScratchDir dir;
        WriteMain(dir, c.main);
        PChild child = Spawn(Binary("korvane"),
                             {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.02", "--log",
                              dir / "log.txt"},
                             dir.Path());
        for (int i = 0; i < 600 && !FileExists(dir / "ready.txt"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(FileExists(dir / "ready.txt"));
        ASSERT_FALSE(FileExists(dir / "config.cfg")); // written by the tear-down
        const auto sent = std::chrono::steady_clock::now();
        kill(child.pid, c.signal);
        const int status = WaitChild(child, 20);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_EQ(status, 0) << ReadFile(child.errPath);
        EXPECT_LT(seconds, 5.0); // a second on a quiet machine; the margin is for a busy one
        EXPECT_TRUE(FileExists(dir / "config.cfg"));
        EXPECT_EQ(ReadFile(child.errPath).find("script error"), std::string::npos);
    }
}
