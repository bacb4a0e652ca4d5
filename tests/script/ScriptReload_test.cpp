// Reading scripts again while the game runs: a text that doesn't compile leaves the running script alone
// and names file and line, one that compiles replaces the run state in place with the handover of
// SaveState, modules reload the scripts that required them, and the script list is not read again.
#include "ScriptTestSupport.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace
{
using ScriptReloadTest = CPScriptTest;

// Counts its frames in `frames`, records the commands it reads in `seen`, and says which text runs in
// `version`; `extra` runs first.
std::string Counter(const std::string& version, const std::string& extra = "")
{
    return "version = '" + version + "'\n" + extra + R"lua(
frames = 0
while true do
    while SetNextCommand(globalObject) do
        seen = (seen or "") .. GetCurrentCommand(globalObject) .. " "
    end
    frames = frames + 1
    Update()
end
)lua";
}

TEST_F(ScriptReloadTest, TextThatDoesNotCompileKeepsTheOldScriptRunningAndNamesFileAndLine)
{
    WriteList("main t_system\n");
    WriteScript("main", Counter("one"));
    CPScriptManager manager;
    ASSERT_TRUE(manager.LoadScriptList());
    RefPtr<CPLuaScript> main = manager.GetScript("main");
    ASSERT_TRUE(kernel->AddTask(main));
    Pass(2);
    lua_State* before = main->GetState();

    const struct
    {
        const char* what;
        const char* text;
        const char* error;
    } cases[] = {
        {"a syntax error on line 3", "x = 1\ny = 2\nz = = 3\n", "Data\\Scripts\\main.lua:3:"},
        {"an unfinished block", "while true do\n Update()\n", "Data\\Scripts\\main.lua:3:"},
        {"a precompiled chunk", "\x1bLua\x51", "Data\\Scripts\\main.lua: precompiled"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteScript("main", c.text);
        std::vector<CPLuaScript*> rebuilt;
        const PReloadResult result = manager.ReloadFile("Data\\Scripts\\MAIN.lua", &rebuilt);
        EXPECT_TRUE(result.used);
        EXPECT_THAT(result.error, HasSubstr(c.error));
        EXPECT_TRUE(rebuilt.empty());
        EXPECT_EQ(main->GetState(), before);
        const std::string frames = Global(main.Get(), "frames");
        Pass();
        EXPECT_EQ(Global(main.Get(), "frames"), std::to_string(std::stoi(frames) + 1));
        EXPECT_EQ(Global(main.Get(), "version"), "one");
    }

    std::filesystem::remove("Data/Scripts/main.lua");
    const PReloadResult missing = manager.ReloadFile("Data\\Scripts\\main.lua");
    EXPECT_TRUE(missing.used);
    EXPECT_THAT(missing.error, HasSubstr("Data\\Scripts\\main.lua"));
    EXPECT_EQ(main->GetState(), before);
}

// The rebuilt script runs its new text from the start in its next frame, keeps its place in the registry
// and the kernel, and reads the commands that were waiting; the old state read only "release_all", in a last
// frame of its own.
TEST_F(ScriptReloadTest, TextThatCompilesReplacesTheStateInPlaceAndKeepsQueuedCommands)
{
    WriteList("main t_system group\nidle t_level\n");
    WriteScript("main", R"lua(
while true do
    while SetNextCommand(globalObject) do
        local f = io.open("old.txt", "a")
        f:write(GetCurrentCommand(globalObject), " ")
        f:close()
    end
    Update()
end
)lua");
    WriteScript("idle", Counter("one"));
    CPScriptManager manager;
    ASSERT_TRUE(manager.LoadScriptList());
    RefPtr<CPLuaScript> main = manager.GetScript("main");
    RefPtr<CPLuaScript> idle = manager.GetScript("idle");
    ASSERT_TRUE(kernel->AddTask(main));
    Pass(2);
    lua_State* old = main->GetState();
    manager.SendCommandByName("main", "waiting", "");

    WriteScript("main", Counter("two"));
    WriteScript("idle", Counter("two"));
    std::vector<CPLuaScript*> rebuilt;
    const PReloadResult result = manager.ReloadFile("Data\\Scripts\\main.lua", &rebuilt);
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(rebuilt, std::vector<CPLuaScript*>{main.Get()});
    EXPECT_NE(main->GetState(), old);
    EXPECT_EQ(ReadDiskFile("old.txt"), "release_all ");
    EXPECT_EQ(manager.GetScript("main"), main);
    EXPECT_EQ(manager.GetCategory("group"), std::vector<CPLuaScript*>{main.Get()});
    EXPECT_TRUE(main->IsRunning());
    EXPECT_EQ(main->GetQueueSize(), 1u);

    Pass();
    EXPECT_EQ(Global(main.Get(), "version"), "two");
    EXPECT_EQ(Global(main.Get(), "frames"), "1");
    EXPECT_EQ(Global(main.Get(), "seen"), "waiting ");

    // A script whose task isn't in the kernel is rebuilt but stays loaded until it is started.
    EXPECT_TRUE(manager.ReloadFile("Data\\Scripts\\idle.lua").used);
    Pass();
    EXPECT_FALSE(idle->IsRunning());
    EXPECT_EQ(Global(idle.Get(), "frames"), "nil");
    ASSERT_TRUE(kernel->AddTask(idle));
    Pass();
    EXPECT_EQ(Global(idle.Get(), "version"), "two");
}

TEST_F(ScriptReloadTest, SaveStateHandsItsTextToTheNewState)
{
    const struct
    {
        const char* what;
        const char* saveState; // defined in the old state
        const char* restored;  // RESTORED_STATE in the new one, as text
    } cases[] = {
        {"a text", "function SaveState() return 'lives=2;armour=3.5' end", "lives=2;armour=3.5"},
        {"no SaveState", "", "nil"},
        {"a value that isn't text", "function SaveState() return {} end", "nil"},
        {"SaveState fails", "function SaveState() error('broken') end", "nil"},
        {"SaveState isn't a function", "SaveState = 'text'", "nil"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteList("main t_system\n");
        WriteScript("main", std::string(c.saveState) + "\n" + Counter("one"));
        auto* manager = new CPScriptManager();
        ASSERT_TRUE(manager->LoadScriptList());
        RefPtr<CPLuaScript> main = manager->GetScript("main");
        ASSERT_TRUE(kernel->AddTask(main));
        Pass();

        WriteScript("main", Counter("two", "restored = type(RESTORED_STATE) == 'string' and RESTORED_STATE or "
                                           "'nil'\n"));
        const PReloadResult result = manager->ReloadFile("Data\\Scripts\\main.lua");
        EXPECT_EQ(result.error, "");
        Pass();
        EXPECT_EQ(Global(main.Get(), "version"), "two");
        EXPECT_EQ(Global(main.Get(), "restored"), c.restored);
        EXPECT_FALSE(main->DiedOfError());
        kernel->KillAllTasks();
        Pass();
        delete manager;
    }
}

// A module file reloads every listed script whose state asked for it (also when the module was missing or
// broken then); others are left alone.
TEST_F(ScriptReloadTest, ChangedModuleReloadsTheScriptsThatRequiredIt)
{
    WriteList("a t_level\nb t_interface\nc t_system\n");
    WriteScript("shared/common", "return 'first'");
    WriteScript("a", Counter("a", "from = require('shared.common')\n"));
    WriteScript("b", Counter("b", "ok, from = pcall(require, 'Shared/Common')\n"));
    WriteScript("c", Counter("c"));
    CPScriptManager manager;
    ASSERT_TRUE(manager.LoadScriptList());
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(kernel->AddTask(manager.GetScript(name)));
    Pass();
    lua_State* c = manager.GetScript("c")->GetState();

    WriteScript("shared/common", "return 'second' +");
    std::vector<CPLuaScript*> rebuilt;
    const PReloadResult broken = manager.ReloadFile("Data\\Scripts\\shared\\common.lua", &rebuilt);
    EXPECT_TRUE(broken.used);
    EXPECT_THAT(broken.error, HasSubstr("Data\\Scripts\\shared\\common.lua:1:"));
    EXPECT_TRUE(rebuilt.empty());
    EXPECT_EQ(Global(manager.GetScript("a").Get(), "from"), "first");

    WriteScript("shared/common", "return 'second'");
    const PReloadResult fixed = manager.ReloadFile("Data\\Scripts\\SHARED\\common.lua", &rebuilt);
    EXPECT_TRUE(fixed.used);
    EXPECT_EQ(fixed.error, "");
    ASSERT_EQ(rebuilt.size(), 2u);
    EXPECT_EQ(rebuilt[0], manager.GetScript("a").Get());
    EXPECT_EQ(rebuilt[1], manager.GetScript("b").Get());
    EXPECT_EQ(rebuilt[1]->GetKind(), 2);
    Pass();
    EXPECT_EQ(Global(manager.GetScript("a").Get(), "from"), "second");
    EXPECT_EQ(Global(manager.GetScript("b").Get(), "from"), "second");
    EXPECT_EQ(manager.GetScript("c")->GetState(), c);
}

TEST_F(ScriptReloadTest, FilesThatAreNoScriptOfTheListAreNotUsed)
{
    WriteList("main t_system\n");
    WriteScript("main", Counter("one"));
    WriteScript("loose", "return 1");
    CPScriptManager manager;
    ASSERT_TRUE(manager.LoadScriptList());
    lua_State* state = manager.GetScript("main")->GetState();

    const struct
    {
        const char* path;
        bool used;
        const char* error;
    } cases[] = {
        {"Data\\Scripts\\list.dat", true, "the script list is read at start-up: restart the game to use the new list"},
        {"data\\scripts\\LIST.DAT", true, "the script list is read at start-up: restart the game to use the new list"},
        {"Data\\Scripts\\loose.lua", false, ""}, // nobody required it
        {"Data\\Textures\\main.lua", false, ""},
        {"Data\\Scripts\\main.luac", false, ""},
        {"Data\\Scripts\\.lua", false, ""},
        {"Data\\Scripts\\..\\main.lua", false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const PReloadResult result = manager.ReloadFile(c.path);
        EXPECT_EQ(result.used, c.used);
        EXPECT_EQ(result.error, c.error);
    }
    EXPECT_EQ(manager.GetScript("main")->GetState(), state);
}

// A script whose task died of an error is read again and runs once its text is fixed.
TEST_F(ScriptReloadTest, ScriptThatDiedOfAnErrorRunsAgainOnceFixed)
{
    WriteList("main t_system\n");
    WriteScript("main", "Update()\nerror('boom')\n");
    CPScriptManager manager;
    ASSERT_TRUE(manager.LoadScriptList());
    RefPtr<CPLuaScript> main = manager.GetScript("main");
    ASSERT_TRUE(kernel->AddTask(main));
    Pass(3);
    ASSERT_TRUE(main->DiedOfError());
    ASSERT_FALSE(main->IsRunning());

    WriteScript("main", Counter("fixed"));
    EXPECT_EQ(manager.ReloadFile("Data\\Scripts\\main.lua").error, "");
    Pass();
    EXPECT_TRUE(main->IsRunning());
    EXPECT_FALSE(main->DiedOfError());
    EXPECT_EQ(Global(main.Get(), "version"), "fixed");
}
} // namespace
