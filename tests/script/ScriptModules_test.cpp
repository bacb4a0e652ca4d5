// require: where modules are found, what a script gets back, how often they run, and the script errors of
// missing, broken and circular modules and of refused names.
#include "ScriptTestSupport.h"

#include "core/TextCodec.h"
#include "files/Archive.h"
#include "tests/files/FilesTestSupport.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
using PModules = std::vector<std::pair<std::string, std::string>>; // name (path under Data/Scripts), text

// Adds a helper that rebuilds the script folders and the game archive for each case.
class ScriptModulesTest : public CPScriptTest
{
protected:
    // Fresh script folders and archive, with `disk` written under Data/Scripts and `packed` packed into
    // Data\Scripts of korvane.dat (when there are any).
    void WriteModules(const PModules& disk, const PModules& packed)
    {
        // The archive is closed before its file is removed, so modules packed for an earlier case
        // can't answer or shadow this case's lookups.
        CloseGameArchive();
        std::filesystem::remove(kGameArchiveName);
        // Each case starts from an empty Data/Scripts.
        std::filesystem::remove_all("Data/Scripts");
        std::filesystem::create_directories("Data/Scripts");
        for (const auto& [name, text] : disk)
            WriteScript(name, text);
        // Without packed modules no archive is written, so those cases run with only the disk.
        if (packed.empty())
            return;
        CPTestArchive archive;
        // The second argument gives how many entries each folder holds: Data holds Scripts, which
        // holds one .lua file per packed module.
        archive.Folder("Data", 1).Folder("Scripts", static_cast<int32_t>(packed.size()));
        for (const auto& [name, text] : packed)
            archive.File(name + ".lua", text);
        WriteDiskFile(kGameArchiveName, archive.Bytes());
        // An open archive is needed for packed modules to be found and to shadow the disk ones.
        ASSERT_EQ(OpenGameArchive(), P_OK);
    }
};

// menus.common and Menus/COMMON both reach Data\Scripts\menus\common.lua. The missing case's
// leading newline moves its error to main:2. The circle case reports the chain a -> b -> a from
// inside b.lua, wrapped once per module on the way out.
TEST_F(ScriptModulesTest, RequireAnswersTheModulesValueOrEndsTheScriptWithAnErrorNamingIt)
{
    // This is the Lua signature followed by one more byte, so the text starts like a compiled
    // chunk, which require refuses from the disk and the archive alike.
    const std::string precompiled = std::string(LUA_SIGNATURE) + "\x51";
    const struct
    {
        // Names the case in the failure trace.
        const char* what;
        PModules disk;
        PModules packed;
        // Text of the script main, which calls require.
        const char* main;
        const char* result; // the global `result`, or null when the script must fail
        const char* error;  // part of the logged error
    } cases[] = {
        {"found in the archive", {}, {{"mod", "return 'packed'"}}, "result = require('mod')", "packed", ""},
        {"found on the disk", {{"mod", "return 'loose'"}}, {}, "result = require('mod')", "loose", ""},
        {"the archive shadows the disk",
         {{"mod", "return 'loose'"}},
         {{"mod", "return 'packed'"}},
         "result = require('mod')",
         "packed",
         ""},
        {"folders by '.' or '/', any case",
         {{"menus/common", "return 'deep'"}},
         {},
         "result = require('menus.common') .. require('Menus/COMMON')",
         "deepdeep",
         ""},
        {"a module that returns nothing answers true",
         {{"mod", "x = 1"}},
         {},
         "result = tostring(require('mod'))",
         "true",
         ""},
        {"the module gets its name as written",
         {{"mod", "return ..."}},
         {},
         "result = require('Mod')",
         "Mod",
         ""},
        {"runs once per state and answers the same value",
         {{"mod", "runs = (runs or 0) + 1\nreturn {}"}},
         {},
         "local a = require('mod')\nlocal b = require('MOD')\nresult = runs .. tostring(a == b)",
         "1true",
         ""},
        {"a failed module can be required again",
         {{"flaky", "if not allowed then error('not yet', 0) end\nreturn 'now'"}},
         {},
         "local ok = pcall(require, 'flaky')\nallowed = true\nresult = tostring(ok) .. require('flaky')",
         "falsenow",
         ""},
        {"a module shares the script's globals and may require others",
         {{"outer", "return require('inner') .. suffix"}, {"inner", "return 'in'"}},
         {},
         "suffix = '!'\nresult = require('outer')",
         "in!",
         ""},
        {"missing",
         {},
         {},
         "\nresult = require('nothere')",
         nullptr,
         "main:2: module 'nothere' not found: no file Data\\Scripts\\nothere.lua\n"},
        {"missing in a folder",
         {},
         {},
         "result = require('Menus.Gone')",
         nullptr,
         "main:1: module 'Menus.Gone' not found: no file Data\\Scripts\\menus\\gone.lua\n"},
        {"missing from the archive and the disk",
         {{"other", ""}},
         {{"another", ""}},
         "result = require('nothere')",
         nullptr,
         "main:1: module 'nothere' not found"},
        {"syntax error",
         {{"bad", "\nlocal = 1"}},
         {},
         "result = require('bad')",
         nullptr,
         "main:1: error loading module 'bad': bad.lua:2: "},
        {"runtime error",
         {{"boom", "local t = nil\nreturn t.x"}},
         {},
         "result = require('boom')",
         nullptr,
         "main:1: error running module 'boom': boom.lua:2: attempt to index local 't' (a nil value)\n"},
        {"an error value that is not a text",
         {{"boom", "error({})"}},
         {},
         "result = require('boom')",
         nullptr,
         "main:1: error running module 'boom': (error object is a table value)\n"},
        {"a circle through another module",
         {{"a", "return require('b')"}, {"b", "\nreturn require('a')"}},
         {},
         "result = require('a')",
         nullptr,
         "main:1: error running module 'a': error running module 'b': b.lua:2: circular require: a -> b -> "
         "a\n"},
        {"a module that requires itself",
         {{"a", "return require('A')"}},
         {},
         "result = require('a')",
         nullptr,
         "main:1: error running module 'a': a.lua:1: circular require: a -> a\n"},
        {"a precompiled chunk on the disk",
         {{"bin", precompiled}},
         {},
         "result = require('bin')",
         nullptr,
         "main:1: error loading module 'bin': precompiled chunks are not accepted\n"},
        {"a precompiled chunk in the archive",
         {},
         {{"bin", precompiled}},
         "result = require('bin')",
         nullptr,
         "main:1: error loading module 'bin': precompiled chunks are not accepted\n"},
        {"not a text",
         {},
         {},
         "result = require({})",
         nullptr,
         "main:1: bad argument #1 to 'require' (string expected, got table)\n"},
    };
    // Each case gets fresh folders, an empty log and a new main script.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteModules(c.disk, c.packed);
        // Cleared so that Errors holds only this case's messages.
        log.clear();
        RefPtr<CPLuaScript> script = RunScript("main", c.main);
        // One pass runs main to its end or to its error.
        Pass();
        if (c.result)
        {
            EXPECT_EQ(Global(script.Get(), "result"), c.result);
            EXPECT_EQ(Errors(), "");
            EXPECT_FALSE(script->DiedOfError());
        }
        else
        {
            // require raised before the assignment, so result stays nil.
            EXPECT_EQ(Global(script.Get(), "result"), "nil");
            // The logged error is the run-time header followed by the case's message, with the
            // header passed through Utf8ToCp1251 as in the other tests.
            EXPECT_THAT(Errors(), HasSubstr(Utf8ToCp1251("\nОшибка!\n") + c.error));
            EXPECT_TRUE(script->DiedOfError());
        }
        // Stopping and passing ends the task before the next case rewrites the folders.
        script->Stop();
        Pass();
    }
}

// Names that could leave Data\Scripts, or that are not plain path parts, are refused before any file is
// looked for.
TEST_F(ScriptModulesTest, NamesOutsideTheScriptFolderAreRefused)
{
    // These files sit one folder up and at the top. If a refused name escaped Data\Scripts it
    // would load one, and result would be escaped.
    WriteDiskFile("Data/x.lua", "return 'escaped'");
    WriteDiskFile("x.lua", "return 'escaped'");
    // After C++ and Lua unescaping, "\\\\x" reaches require as \x, "a\\\\b" as a\b, and "x.lua\\0"
    // as x.lua followed by a zero byte.
    for (const char* name : {"", "..", "../x", "Scripts/../../x", "a..b", "/x", "\\\\x", "./x", ".x", "x.",
                             "x/", "a\\\\b", "a b", "c:x", "x.lua\\0"})
    {
        SCOPED_TRACE(name);
        log.clear();
        RefPtr<CPLuaScript> script = RunScript("main", std::string("result = require('") + name + "')");
        Pass();
        EXPECT_EQ(Global(script.Get(), "result"), "nil");
        EXPECT_THAT(Errors(), HasSubstr("bad module name '"));
        // Every name gets the refusal and no not-found message, which shows no file was looked
        // for.
        EXPECT_THAT(Errors(), Not(HasSubstr("not found")));
        script->Stop();
        Pass();
    }
}

// Each script has a state of its own, so each runs a module it requires once for itself.
TEST_F(ScriptModulesTest, EachScriptRunsTheModuleInItsOwnState)
{
    // The module counts its runs in a global of whichever state runs it.
    WriteScript("counter", "count = (count or 0) + 1\nreturn count");
    // In first the module runs once and both requires answer 1, so result is 2.
    RefPtr<CPLuaScript> first = RunScript("first", "result = require('counter') + require('counter')");
    // second runs the module again in its own state, so its count is 1.
    RefPtr<CPLuaScript> second = RunScript("second", "result = require('counter')");
    Pass();
    EXPECT_EQ(Global(first.Get(), "result"), "2");
    EXPECT_EQ(Global(second.Get(), "result"), "1");
    EXPECT_EQ(Global(second.Get(), "count"), "1");
    EXPECT_EQ(Errors(), "");
}
} // namespace
