// One script as a task: its run state, the coroutine and its resume rules, errors as the log shows them, the
// command queue and its cursor.
#include "ScriptTestSupport.h"

#include "core/ErrorBoard.h"
#include "core/StopSignal.h"
#include "core/TextCodec.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
using LuaScriptTest = CPScriptTest;

TEST_F(LuaScriptTest, RunStateHasTheFiveLibrariesAndFiftyCompatibility)
{
    RefPtr<CPLuaScript> script = RunScript("libs", R"lua(
        local function kind(v) return type(v) end
        absent = table.concat({kind(package), kind(debug), kind(loadlib), kind(module),
                               kind(NoSuchFunction)}, " ")
        present = table.concat({kind(io.write), kind(os.time), kind(string.format), kind(math.floor),
                                kind(table.insert), kind(coroutine.create), kind(loadstring), kind(Update),
                                kind(globalObject), kind(GetDeltaTime), kind(require)}, " ")
        local function count(...) return arg.n end
        local words = {}
        for w in string.gfind("one two", "%a+") do table.insert(words, w) end
        compat = count(1, nil, 3) .. " " .. table.getn(words) .. " " .. math.mod(7, 3)
    )lua");
    Pass();
    EXPECT_EQ(Global(script.Get(), "absent"), "nil nil nil nil nil");
    EXPECT_EQ(Global(script.Get(), "present"), "function function function function function function "
                                               "function function userdata function function");
    EXPECT_EQ(Global(script.Get(), "compat"), "3 2 1");
    EXPECT_EQ(script->GetClassName(), "CPLuaScript-libs");
    EXPECT_EQ(Errors(), "");
}

// What a script writes is the log's, a line each, whether the terminal gets it too or not; a value io.write can't
// write is the script's error, as with the library's own.
TEST_F(LuaScriptTest, WhatAScriptWritesGoesToTheLogALineEach)
{
    RefPtr<CPLuaScript> script = RunScript("talk", R"lua(
        io.write("one ", 1, "\n", "two")
        io.write(" halves\n")
        print("p", 2, nil, true)
        io.output("own.txt")
        io.write("to the file ", 3, "\n")
        io.close()
        io.output(io.stdout)
        done = "yes"
        io.write({})
    )lua");
    Pass();
    EXPECT_EQ(Global(script.Get(), "done"), "yes");
    std::vector<std::string> lines;
    for (const auto& [channel, message] : log)
        if (channel == kLogProgress && message.find("nalyse") == std::string::npos &&
            message.find("нализ"_cp1251) == std::string::npos)
            lines.push_back(message);
    EXPECT_EQ(lines, (std::vector<std::string>{"one 1\n", "two halves\n", "p\t2\tnil\ttrue\n"}));
    EXPECT_THAT(Errors(), HasSubstr("bad argument #1 to 'write' (string expected, got table)"));
    EXPECT_EQ(ReadDiskFile("own.txt"), "to the file 3\n") << "a file the script chose gets its own lines";
}

TEST_F(LuaScriptTest, EachUpdateIsOneFrame)
{
    RefPtr<CPLuaScript> script =
        RunScript("frames", "frames = 0\nwhile true do frames = frames + 1; Update() end");
    EXPECT_EQ(Global(script.Get(), "frames"), "nil"); // creating and starting runs nothing
    Pass(3);
    EXPECT_EQ(Global(script.Get(), "frames"), "3");
    EXPECT_FALSE(script->IsDone());
}

// The script's first frame sets step 1 and yields a value; only a value that truncates to 7 brings it a
// second frame. Any other yield finishes the script as a return does, but it is a mistake in the script and
// is logged with the line of the yield.
TEST_F(LuaScriptTest, YieldedValueDecidesWhetherTheScriptGoesOn)
{
    const struct
    {
        const char* yield;
        bool goesOn;
        bool logged;
    } cases[] = {
        {"Update()", true, false},
        {"coroutine.yield(7)", true, false},
        {"coroutine.yield(7.9)", true, false},
        {"coroutine.yield('7')", true, false}, // a text that reads as a number counts as that number
        {"coroutine.yield(7, 'more')", true, false},
        {"coroutine.yield(8)", false, true},
        {"coroutine.yield(6.99)", false, true},
        {"coroutine.yield(-7)", false, true},
        {"coroutine.yield()", false, true},
        {"coroutine.yield(nil, 7)", false, true},
        {"coroutine.yield('seven')", false, true},
        {"coroutine.yield({})", false, true},
        {"coroutine.yield(0/0)", false, true},
        {"coroutine.yield(1e300)", false, true},
        {"coroutine.yield(-1e300)", false, true},
        {"coroutine.yield(2^31 + 7)", false, true},
        {"do return 7 end", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.yield);
        log.clear();
        RefPtr<CPLuaScript> script =
            RunScript("yields", std::string("step = 1\n") + c.yield + "\nstep = 2\nUpdate()");
        Pass();
        EXPECT_EQ(Global(script.Get(), "step"), "1");
        EXPECT_EQ(script->IsDone(), !c.goesOn);
        Pass();
        EXPECT_EQ(Global(script.Get(), "step"), c.goesOn ? "2" : "1");
        EXPECT_TRUE(script->IsRunning()); // a finished script stays in the kernel
        EXPECT_EQ(Errors(), c.logged ? Utf8ToCp1251("\nОшибка!\nyields:2: attempt to yield from the main "
                                                    "chunk without Update\n")
                                     : "");
        script->Stop();
        Pass();
    }
}

// Every error reaches the log with the script's name and the line, and ends the script's task.
TEST_F(LuaScriptTest, ErrorsNameTheScriptAndLine)
{
    const struct
    {
        const char* text;
        const char* logged;
    } cases[] = {
        {"x = 1\nlocal t = nil\nt.x = 2", "\nОшибка!\nfails:3: attempt to index local 't' (a nil value)\n"},
        {"Update()\nSendCommandByName('a', nil, '')",
         "\nОшибка!\nfails:2: bad argument #2 to 'SendCommandByName' (string expected, got nil)\n"},
        {"Update()\nCheckString({})",
         "\nОшибка!\nfails:2: bad argument #1 to 'CheckString' (string expected, got table)\n"},
        {"SplitString('a')",
         "\nОшибка!\nfails:1: bad argument #2 to 'SplitString' (string expected, got no value)\n"},
        {"\n\nNoSuchFunction(globalObject)",
         "\nОшибка!\nfails:3: attempt to call global 'NoSuchFunction' (a nil value)\n"},
        {"\nerror('said plainly', 0)", "\nОшибка!\nfails:2: said plainly\n"},
        {"error(42)", "\nОшибка!\nfails:1: 42\n"},
        {"\nlocal f = loadstring('local a = nil\\nreturn a.b')\nf()",
         "\nОшибка!\nfails:3: [string \"local a = nil...\"]:2: attempt to index local 'a' (a nil value)\n"},
        {"local function deep(n) return deep(n + 1) + 1 end\ndeep(1)", "\nОшибка!\nfails:1: stack overflow"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        log.clear();
        RefPtr<CPLuaScript> script = RunScript("fails", c.text);
        Pass(3);
        EXPECT_THAT(Errors(), HasSubstr(Utf8ToCp1251(c.logged)));
        EXPECT_TRUE(script->IsDone());
        EXPECT_FALSE(kernel->IsRunning(script.Get())); // asked to stop and removed by the kernel
    }
}

// With an error board, a script's compile error (once, at load) and its run-time error are posted on it under
// the script's file, with the line from Lua's place in front of the message; the log is as without a board.
TEST_F(LuaScriptTest, ErrorsArePostedOnTheBoardWithTheirLine)
{
    const struct
    {
        const char* text;
        int32_t line;
        const char* message;
    } cases[] = {
        {"x = = 1", 1, "unexpected symbol near '='"},
        {"Update()\nlocal t = {\n", 3, "unexpected symbol near '<eof>'"},
        {"\n\nNoSuchFunction(globalObject)", 3, "attempt to call global 'NoSuchFunction' (a nil value)"},
        {"\nerror('said plainly', 0)", 2, "said plainly"},
        {"\nlocal f = loadstring('local a = nil\\nreturn a.b')\nf()", 3,
         "[string \"local a = nil...\"]:2: attempt to index local 'a' (a nil value)"},
        {"Update()\ncoroutine.yield(1)", 2, "attempt to yield from the main chunk without Update"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        log.clear();
        RunScript("fails", c.text);
        Pass(3);
        const std::string withoutBoard = Errors();
        log.clear();
        CPErrorBoard board;
        RunScript("fails", c.text);
        Pass(3);
        EXPECT_EQ(Errors(), withoutBoard);
        ASSERT_EQ(board.GetLines().size(), 1u);
        const PBoardLine& posted = board.GetLines().front();
        EXPECT_EQ(posted.file, "Data\\Scripts\\fails.lua");
        EXPECT_EQ(posted.line, c.line);
        EXPECT_EQ(posted.message, c.message);
        EXPECT_EQ(posted.count, 1);
    }
}

// The place in front of a message is the script's own name and a line number; anything else stays in the
// message, with line 0.
TEST_F(LuaScriptTest, PostedLineComesOnlyFromTheScriptsOwnPlace)
{
    const struct
    {
        const char* message;
        int32_t line;
        const char* posted;
    } cases[] = {
        {"s:12: attempt to call a nil value", 12, "attempt to call a nil value"},
        {"s: not enough memory", 0, "not enough memory"},
        {"other:4: from elsewhere", 0, "other:4: from elsewhere"},
        {"s:1234567890: too long a number", 0, "1234567890: too long a number"},
        {"s:7", 0, "7"},
        {"s:", 0, ""},
        {"", 0, ""},
    };
    CPErrorBoard board;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        board.Dismiss();
        PostScriptError("s", c.message);
        ASSERT_EQ(board.GetLines().size(), 1u);
        EXPECT_EQ(board.GetLines().front().file, "Data\\Scripts\\s.lua");
        EXPECT_EQ(board.GetLines().front().line, c.line);
        EXPECT_EQ(board.GetLines().front().message, c.posted);
    }
}

// An error value that is not a text or number is logged as its __tostring text when it has one that works,
// else by its type; the line is the innermost one of the script's chunk, and the script ends as for any
// error.
TEST_F(LuaScriptTest, ErrorValuesOfEveryTypeAreLogged)
{
    const struct
    {
        const char* text;
        const char* logged;
    } cases[] = {
        {"error({})", "values:1: (error object is a table value)"},
        {"x = 1\nerror(nil)", "values:2: (error object is a nil value)"},
        {"error()", "values:1: (error object is a nil value)"},
        {"error(false)", "values:1: (error object is a boolean value)"},
        {"error(print)", "values:1: (error object is a function value)"},
        {"error(coroutine.create(function() end))", "values:1: (error object is a thread value)"},
        {"error(newproxy())", "values:1: (error object is a userdata value)"},
        {"local function fail()\n  error({})\nend\nfail()", "values:2: (error object is a table value)"},
        {"error(setmetatable({}, {__tostring = function() return 'told' end}))", "values:1: told"},
        {"error(setmetatable({}, {__tostring = function() return 42 end}))", "values:1: 42"},
        {"error(setmetatable({}, {__tostring = function() return {} end}))",
         "values:1: (error object is a table value)"},
        {"error(setmetatable({}, {__tostring = function() error('again') end}))",
         "values:1: (error object is a table value)"},
        {"error(setmetatable({}, {__tostring = function() error({}) end}))",
         "values:1: (error object is a table value)"},
        {"error(setmetatable({}, {__tostring = Update}))", "values:1: (error object is a table value)"},
        {"error(setmetatable({}, {__tostring = 'not a function'}))",
         "values:1: (error object is a table value)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        log.clear();
        RefPtr<CPLuaScript> script = RunScript("values", std::string(c.text) + "\nreached = 1");
        Pass(2);
        EXPECT_EQ(Errors(), Utf8ToCp1251("\nОшибка!\n") + c.logged + "\n");
        EXPECT_EQ(Global(script.Get(), "reached"), "nil");
        EXPECT_TRUE(script->IsDone());
        EXPECT_FALSE(kernel->IsRunning(script.Get()));
    }
}

TEST_F(LuaScriptTest, TextThatDoesNotCompileIsReportedAtLoadAndFailsItsFirstFrame)
{
    RefPtr<CPLuaScript> script = LoadScript("broken", "local x = = 1\n");
    EXPECT_EQ(Errors(), Utf8ToCp1251("Ощибка\nbroken - broken:1: unexpected symbol near '='\n"
                                     "\nОшибка!\nbroken\n\n"));
    log.clear();
    script->SetPriority(20);
    ASSERT_TRUE(kernel->AddTask(script));
    Pass();
    EXPECT_EQ(Errors(), Utf8ToCp1251("\nОшибка!\nbroken:1: unexpected symbol near '='\n"));
    Pass();
    EXPECT_FALSE(kernel->IsRunning(script.Get()));
}

TEST_F(LuaScriptTest, BinaryGarbageIsACompileErrorNotACrash)
{
    const std::string texts[] = {
        std::string("\x1bLua\x51\x00\x01\x04\x08\x04\x08\x00garbage that claims to be a compiled chunk", 50),
        std::string("\x7f\x45\x4c\x46\x02\x01\x01\x00\xff\xfe\x00\x00\x13\x37", 14),
        std::string("\xef\xbb\xbfx = 1", 8),
        std::string(1, '\0'),
    };
    for (const std::string& text : texts)
    {
        log.clear();
        RefPtr<CPLuaScript> script = RunScript("garbage", text);
        Pass(2);
        EXPECT_THAT(Errors(), HasSubstr("garbage:"));
        EXPECT_FALSE(kernel->IsRunning(script.Get()));
    }
    EXPECT_THAT(Errors(), Not(HasSubstr("Script Error")));
}

TEST_F(LuaScriptTest, PrecompiledChunksAreRefused)
{
    RefPtr<CPLuaScript> script = LoadScript("compiled", std::string("\x1bLua\x51", 5));
    EXPECT_THAT(Errors(), HasSubstr("compiled: precompiled chunks are not accepted"));
}

// A precompiled chunk is refused on every way a script can load code, whether it is whole, split over the
// pieces of a reader or behind a "#" line: the script ends with an error at the loading line, and the others
// run on.
TEST_F(LuaScriptTest, ScriptsCannotLoadPrecompiledChunks)
{
    // Line 1 makes a real compiled chunk and writes it to files, bare and behind a "#" line.
    const std::string prelude =
        "local dumped = string.dump(function() return 1 end); "
        "local f = io.open('chunk.out', 'wb'); f:write(dumped); f:close(); "
        "f = io.open('hashed.out', 'wb'); f:write('#!/bin/lua\\n', dumped); f:close()\n";
    const char* loads[] = {
        "loadstring(dumped)",
        "loadstring(dumped, '=named')",
        "load(function() local d = dumped; dumped = nil; return d end)",
        "local i = 0; load(function() i = i + 1; return ({'\\27', dumped:sub(2)})[i] end)",
        "local i = 0; load(function() i = i + 1; return ({'', dumped})[i] end)",
        "loadfile('chunk.out')",
        "dofile('chunk.out')",
        "loadfile('hashed.out')",
        "dofile('hashed.out')",
    };
    RefPtr<CPLuaScript> neighbour =
        RunScript("neighbour", "frames = 0\nwhile true do frames = frames + 1; Update() end");
    int frames = 0;
    for (const char* load : loads)
    {
        SCOPED_TRACE(load);
        log.clear();
        RefPtr<CPLuaScript> script = RunScript("binary", prelude + load + "\nreached = 1");
        Pass(2);
        frames += 2;
        EXPECT_EQ(Errors(), Utf8ToCp1251("\nОшибка!\nbinary:2: precompiled chunks are not accepted\n"));
        EXPECT_EQ(Global(script.Get(), "reached"), "nil");
        EXPECT_FALSE(kernel->IsRunning(script.Get()));
    }
    EXPECT_EQ(Global(neighbour.Get(), "frames"), std::to_string(frames));
    EXPECT_FALSE(neighbour->IsDone());
}

// The loaders keep Lua's behaviour for text: results, chunk names and line numbers (a "#" first line still
// counts), and the nil-and-message answers for text that does not load.
TEST_F(LuaScriptTest, ScriptsStillLoadTextChunks)
{
    RefPtr<CPLuaScript> script = RunScript("texts", R"lua(
        local lines = {}
        local function put(...) for i = 1, arg.n do table.insert(lines, tostring(arg[i])) end end
        local f = io.open("text.lua", "w"); f:write("#!/usr/bin/lua\nlocal n = 5\nreturn n, ...\n"); f:close()
        f = io.open("fails.lua", "w"); f:write("#!/usr/bin/lua\n\nerror('here')\n"); f:close()
        put(loadstring("return 1 + 1")())
        put(loadstring("return ...", "=named")(3))
        local pieces, i = {"ret", "urn ", "4"}, 0
        put(load(function() i = i + 1; return pieces[i] end)())
        put(dofile("text.lua"))
        put(loadfile("text.lua")(6))
        put(pcall(dofile, "fails.lua"))
        put(loadstring("x = = 1", "=bad"))
        put(pcall(loadstring("error('where')", "=named")))
        put(load(function() return {} end))
        put(loadfile("missing.lua"))
        put(pcall(dofile, "missing.lua"))
        seen = table.concat(lines, "|")
    )lua");
    Pass();
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(Global(script.Get(), "seen"),
              "2|3|4|5|5|6|false|fails.lua:3: here|nil|bad:1: unexpected symbol near "
              "'='|false|named:1: where|nil|texts:15: reader function must return "
              "a string|nil|cannot open missing.lua: No such file or directory|"
              "false|cannot open missing.lua: No such file or directory");
}

TEST_F(LuaScriptTest, StartingAgainResumesWhereTheScriptWas)
{
    RefPtr<CPLuaScript> paused = RunScript("paused", "step = 1\ncoroutine.yield(8)\nstep = 2\nUpdate()");
    RefPtr<CPLuaScript> ended = RunScript("ended", "step = 1");
    Pass();
    EXPECT_TRUE(paused->IsDone());
    EXPECT_TRUE(ended->IsDone());
    paused->Stop();
    ended->Stop();
    Pass();
    EXPECT_FALSE(kernel->IsRunning(paused.Get()));

    ASSERT_TRUE(kernel->AddTask(paused));
    ASSERT_TRUE(kernel->AddTask(ended));
    EXPECT_FALSE(kernel->AddTask(ended)); // a second start while it runs is refused
    Pass();
    EXPECT_EQ(Global(paused.Get(), "step"), "2");
    EXPECT_FALSE(paused->IsDone());
    EXPECT_EQ(Errors(),
              Utf8ToCp1251("\nОшибка!\npaused:2: attempt to yield from the main chunk without Update\n"
                           "\nОшибка!\nended: cannot resume dead coroutine\n"));
    Pass();
    EXPECT_FALSE(kernel->IsRunning(ended.Get()));
}

TEST_F(LuaScriptTest, CommandsAreQueuedOnlyWhileRunning)
{
    RefPtr<CPLuaScript> script = LoadScript("idle", "Update()");
    script->PushCommand({"early", {}});
    EXPECT_EQ(script->GetQueueSize(), 0u);
    ASSERT_TRUE(kernel->AddTask(script));
    script->PushCommand({"late", {}});
    script->Stop();
    script->PushCommand({"stopped", {}});
    ASSERT_EQ(script->GetQueueSize(), 1u);
    EXPECT_TRUE(script->TakeNextCommand());
    EXPECT_EQ(script->GetCurrentCommand()->name, "late");
}

// The script reads its queue in a loop; commands it sends itself while reading come behind and are read in
// the same loop; each SetNextCommand drops the command read before.
TEST_F(LuaScriptTest, ScriptReadsItsQueueInOrderWithItsParameters)
{
    RefPtr<CPLuaScript> script = RunScript("reader", R"lua(
        local lines = {}
        local function record(...)
            local parts = {}
            for i = 1, arg.n do parts[i] = tostring(arg[i]) end
            table.insert(lines, table.concat(parts, "|"))
        end
        record(SetNextCommand(globalObject), select('#', GetCurrentCommand(globalObject)))
        Update()
        while SetNextCommand(globalObject) do
            local name = GetCurrentCommand(globalObject)
            record(name, select('#', GetCurrentParams(globalObject)), GetCurrentParams(globalObject))
            if name == "first" then SendCommandByObject(globalObject, "echo", " x , \"y,z\" ") end
        end
        record(SetNextCommand(globalObject), select('#', GetCurrentCommand(globalObject)))
        seen = table.concat(lines, "\n")
        Update()
    )lua");
    Pass();
    script->PushCommand(MakeScriptCommand("first", ""));
    script->PushCommand(MakeScriptCommand("second", "a, \"b,c\" , d"));
    script->PushCommand(MakeScriptCommand("third", "a,,b,"));
    Pass();
    EXPECT_EQ(Global(script.Get(), "seen"), "false|0\n"
                                            "first|0\n"
                                            "second|3|a|b,c|d\n"
                                            "third|3|a||b\n"
                                            "echo|2|x|y,z\n"
                                            "false|0");
    EXPECT_EQ(script->GetQueueSize(), 0u);
    EXPECT_EQ(script->GetCurrentCommand(), nullptr);
    EXPECT_EQ(Errors(), "");
}

TEST_F(LuaScriptTest, CursorTakesEachOfThreeCommandsThenNone)
{
    RefPtr<CPLuaScript> script = RunScript("cursor", "Update()");
    EXPECT_FALSE(script->TakeNextCommand());
    for (const char* name : {"a", "b", "c"})
        script->PushCommand({name, {}});
    for (const char* name : {"a", "b", "c"})
    {
        ASSERT_TRUE(script->TakeNextCommand());
        EXPECT_EQ(script->GetCurrentCommand()->name, name);
    }
    EXPECT_FALSE(script->TakeNextCommand());
    EXPECT_EQ(script->GetCurrentCommand(), nullptr);
    EXPECT_EQ(script->GetQueueSize(), 0u);
}

// A script that returned at once never reads its queue; past 100 waiting commands each new one logs the
// warning and the queue, newest first, and is still queued.
TEST_F(LuaScriptTest, FinishedScriptKeepsQueueingAndWarnsPastAHundred)
{
    RefPtr<CPLuaScript> script = RunScript("deaf", "x = 1");
    Pass();
    ASSERT_TRUE(script->IsDone());
    for (int i = 1; i <= 101; ++i)
        script->PushCommand(MakeScriptCommand("c" + std::to_string(i), "p, q"));
    EXPECT_EQ(Errors(), "");
    script->PushCommand(MakeScriptCommand("c102", ""));
    EXPECT_EQ(script->GetQueueSize(), 102u);
    const std::string errors = Errors();
    EXPECT_EQ(errors.rfind(
                  Utf8ToCp1251("Слишком много команд для скрипта - deaf\nc101 :p, q, \nc100 :p, q, \n"), 0),
              0u);
    EXPECT_THAT(errors, HasSubstr("c2 :p, q, \nc1 :p, q, \n"));
    EXPECT_THAT(errors, Not(HasSubstr("c102")));
    log.clear();
    script->PushCommand(MakeScriptCommand("c103", ""));
    EXPECT_THAT(Errors(), HasSubstr("c102 :\n"));
}

TEST_F(LuaScriptTest, MissingFileAnswersNegativeAndLogsTheAnalysisLines)
{
    RefPtr<CPLuaScript> script = MakeRef<CPLuaScript>();
    EXPECT_LT(script->Load("absent"), 0);
    EXPECT_FALSE(script->HasCoroutine());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front().second,
              Utf8ToCp1251("\nНачинается анализ скрипта - Data\\Scripts\\absent.lua ------------------\n"));
    EXPECT_EQ(log.back().second,
              Utf8ToCp1251("Анализ скрипта завершен - Data\\Scripts\\absent.lua ------------------\n"));
    ASSERT_TRUE(kernel->AddTask(script));
    Pass(); // a script without a coroutine does nothing
}
} // namespace

// A script that takes memory without end is stopped at its limit with a script error; the engine and the
// other scripts go on, and the memory is not kept by the dead script's garbage.
TEST_F(LuaScriptTest, ScriptMemoryIsBounded)
{
    EXPECT_EQ(CPLuaScript().GetMemoryLimit(), size_t{256} << 20);
    const char* const hogs[] = {
        "local t = {}\nfor i = 1, 1e12 do t[i] = {i} end",
        "local s = 'x'\nwhile true do s = s .. s end",
        "local s = string.rep('x', 2^30)",
        "big = {}\nfor i = 1, 1e12 do big[i] = string.rep('y', 1000) .. i end",
    };
    for (const char* text : hogs)
    {
        SCOPED_TRACE(text);
        log.clear();
        // A small limit keeps the test quick under the sanitizers; the game's is kMemoryLimit.
        WriteScript("hog", text);
        RefPtr<CPLuaScript> hog = MakeRef<CPLuaScript>();
        hog->SetMemoryLimit(size_t{8} << 20);
        ASSERT_EQ(hog->Load("hog"), 0);
        ASSERT_TRUE(kernel->AddTask(hog));
        RefPtr<CPLuaScript> neighbour = RunScript("neighbour", "frames = 0\nwhile true do frames = frames + 1 Update() end");
        Pass(3);
        EXPECT_THAT(Errors(), HasSubstr("not enough memory"));
        EXPECT_TRUE(hog->DiedOfError());
        EXPECT_LE(hog->GetMemoryUsed(), hog->GetMemoryLimit());
        EXPECT_EQ(Global(neighbour.Get(), "frames"), "3");
        kernel->KillAllTasks();
        Pass();
    }
}

// With a stop signal noted, a script stuck in a loop hands the pass back, and again on each later resume,
// so the tear-down's last frame ends too; without one the same script is not disturbed.
TEST_F(LuaScriptTest, StopSignalBreaksALoopingScriptWithoutAnError)
{
    RefPtr<CPLuaScript> busy = RunScript("busy", "n = 0\nUpdate()\nwhile true do n = n + 1 end");
    Pass(); // up to its Update
    RaiseStopSignal();
    Pass(2);
    busy->ReleaseAll();
    ClearStopSignal();
    EXPECT_FALSE(busy->DiedOfError());
    EXPECT_FALSE(busy->IsDone());
    EXPECT_EQ(Errors(), "");
    EXPECT_GT(std::stod(Global(busy.Get(), "n")), 0.0);
}
