// The registry of scripts: the list, lookups, the three ways of sending, scripts talking to each other, and
// the shut-down.
#include "ScriptTestSupport.h"

#include "core/TextCodec.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace
{
using ScriptManagerTest = CPScriptTest;

// Drains the whole queue each frame, adding "name(p1;p2) " to the global seen for each command,
// then yields in Update. seen stays nil until a first command is read.
const char* const kEcho = R"lua(
while true do
    while SetNextCommand(globalObject) do
        seen = (seen or "") .. GetCurrentCommand(globalObject) .. "(" .. table.concat({GetCurrentParams(globalObject)}, ";") .. ") "
    end
    Update()
end
)lua";

TEST_F(ScriptManagerTest, MissingListLeavesNoScripts)
{
    // No list has been written in this test, so LoadScriptList fails and no name resolves.
    CPScriptManager manager;
    EXPECT_FALSE(manager.LoadScriptList());
    EXPECT_EQ(manager.GetScript("main"), nullptr);
}

TEST_F(ScriptManagerTest, ListDeclaresNamesKindsAndCategories)
{
    // Main becomes main with kind 3, and single has no kind, so it gets 0. T_LEVEL isn't a kind
    // word, so shouty gets 0 but still joins interface. The second dup line, with kind 1, takes
    // over the name dup.
    WriteList("Main t_system action_listener\n"
              "single\n"
              "shouty T_LEVEL Interface\n"
              "dup t_interface group interface\n"
              "dup t_level group\n");
    // Each declared script gets a file, because a file that can't be read stops the list.
    for (const char* name : {"main", "single", "shouty", "dup"})
        WriteScript(name, "Update()");
    CPScriptManager manager;
    ASSERT_TRUE(manager.LoadScriptList());

    ASSERT_NE(manager.GetScript("main"), nullptr);
    EXPECT_EQ(manager.GetScript("Main"), nullptr); // lookups are exact; names are stored lower-cased
    EXPECT_EQ(manager.GetScript("main")->GetKind(), 3);
    EXPECT_EQ(manager.GetScript("main")->GetClassName(), "CPLuaScript-main");
    EXPECT_EQ(manager.GetScript("single")->GetKind(), 0);
    EXPECT_EQ(manager.GetScript("shouty")->GetKind(), 0);
    EXPECT_EQ(manager.GetScript("dup")->GetKind(), 1); // the second line replaced the first

    // Categories answer raw pointers in the order the scripts joined.
    EXPECT_EQ(manager.GetCategory("action_listener"),
              std::vector<CPLuaScript*>{manager.GetScript("main").Get()});
    const std::vector<CPLuaScript*> interface = manager.GetCategory("interface");
    ASSERT_EQ(interface.size(), 2u);
    EXPECT_EQ(interface[0], manager.GetScript("shouty").Get());
    EXPECT_EQ(interface[1]->GetKind(), 2); // the replaced script stays in its categories
    const std::vector<CPLuaScript*> group = manager.GetCategory("group");
    ASSERT_EQ(group.size(), 2u);
    // Both dup scripts stay in group, old then new, so the replaced one is still reached by
    // category but no longer by name.
    EXPECT_EQ(group[0], interface[1]);
    EXPECT_EQ(group[1], manager.GetScript("dup").Get());
    EXPECT_TRUE(manager.GetCategory("nobody").empty());
}

TEST_F(ScriptManagerTest, ScriptFileThatCanNotBeOpenedEndsTheList)
{
    WriteList("first\nmissing t_system\nlater t_system\n");
    WriteScript("first", "");
    WriteScript("later", "");
    CPScriptManager manager;
    EXPECT_FALSE(manager.LoadScriptList());
    EXPECT_NE(manager.GetScript("first"), nullptr);
    EXPECT_EQ(manager.GetScript("missing"), nullptr);
    EXPECT_EQ(manager.GetScript("later"), nullptr);
    // The line of the list is named for both the kind that isn't one and the script that isn't there.
    EXPECT_EQ(log.front().second,
              "Data\\Scripts\\list.dat, line 1: the kind \"\" is none of t_level, t_interface, t_system\n");
    // The unreadable script is the last message, because nothing after it is read.
    EXPECT_EQ(log.back().second,
              "Data\\Scripts\\list.dat, line 2: the script Data\\Scripts\\missing.lua can't "
              "be read; the rest of the list is not read\n");
}

TEST_F(ScriptManagerTest, SendingReachesRunningScriptsOnly)
{
    // All three scripts share group, but only a and b become kernel tasks; idle stays loaded and
    // never runs.
    WriteList("a t_system group\nb t_system group\nidle t_system group\n");
    for (const char* name : {"a", "b", "idle"})
        WriteScript(name, kEcho);
    CPScriptManager manager;
    ASSERT_TRUE(manager.LoadScriptList());
    RefPtr<CPLuaScript> a = manager.GetScript("a");
    RefPtr<CPLuaScript> b = manager.GetScript("b");
    ASSERT_TRUE(kernel->AddTask(a));
    ASSERT_TRUE(kernel->AddTask(b));

    // a gets the parameters 1 and 2,3, because the quotes keep the comma. A, nobody, nogroup and a
    // null object match no script, since names are matched exactly.
    manager.SendCommandByName("a", "named", "1, \"2,3\"");
    manager.SendCommandByName("A", "wrong case", "");
    manager.SendCommandByName("nobody", "lost", "");
    manager.SendCommandByCategory("group", "all", "");
    manager.SendCommandByCategory("nogroup", "lost", "");
    manager.SendCommandByObject(b.Get(), "direct", " x ");
    manager.SendCommandByObject(nullptr, "lost", "");
    // One pass lets each running script drain its queue in the order the commands were sent, and
    // the unquoted " x " reaches b trimmed to x.
    Pass();
    EXPECT_EQ(Global(a.Get(), "seen"), "named(1;2,3) all() ");
    EXPECT_EQ(Global(b.Get(), "seen"), "all() direct(x) ");
    // idle never ran, so an empty queue shows the category send skipped a script whose task isn't
    // running.
    EXPECT_EQ(manager.GetScript("idle")->GetQueueSize(), 0u);
}

// Three scripts of a game talk through their queues; one fails at run time, the others run on.
TEST_F(ScriptManagerTest, ScriptsTalkByNameCategoryAndObject)
{
    // main listens, worker_a and worker_b share the category workers, and broken holds text that
    // doesn't compile.
    WriteList("main t_system action_listener\nworker_a t_level workers\nworker_b t_level workers\nbroken "
              "t_level\n");
    // main reads both hellos in frame 2 and keeps b's object from its pointer text, then sends by
    // name, category and object. Replies sent in one frame are read in main's next frame.
    WriteScript("main", R"lua(
        local seen = {}
        local bRef
        local function Read()
            while SetNextCommand(globalObject) do
                local name = GetCurrentCommand(globalObject)
                local from, reference = GetCurrentParams(globalObject)
                if name == "hello" then
                    table.insert(seen, name .. "(" .. from .. ")")
                    if from == "b" then bRef = StringToPointer(reference) end
                else
                    table.insert(seen, name .. "(" .. table.concat({GetCurrentParams(globalObject)}, ";") .. ")")
                end
            end
        end
        Update()
        Read()
        SendCommandByName("worker_a", "by_name", '1, "2,3"')
        SendCommandByCategory("workers", "by_category", "")
        SendCommandByObject(bRef, "by_object", "x")
        Update()
        Read()
        SendCommandByName("worker_a", "boom", "")
        Update()
        SendCommandByName("worker_b", "after", "")
        Update()
        Read()
        result = table.concat(seen, " ")
        Update()
    )lua");
    // Each worker announces itself with its object as pointer text. It answers every command with
    // its letter, the command name and the parameters joined by + inside quotes. So by_name with 1
    // and 2,3 comes back as one parameter 1+2,3, which main prints as a;by_name;1+2,3.
    const std::string worker = R"lua(
        SendCommandByName("main", "hello", "%s, " .. PointerToString(globalObject))
        while true do
            while SetNextCommand(globalObject) do
                local name = GetCurrentCommand(globalObject)
                if name == "boom" then
                    local t = nil
                    t.x = 1
                end
                SendCommandByName("main", "reply", '%s,' .. name .. ',"' .. table.concat({GetCurrentParams(globalObject)}, "+") .. '"')
            end
            Update()
        end
    )lua";
    for (const char* who : {"a", "b"})
    {
        std::string text = worker;
        // Every %s becomes the worker's letter. Searching from the start again is fine, since
        // neither a nor b contains %s.
        for (size_t at; (at = text.find("%s")) != std::string::npos;)
            text.replace(at, 2, who);
        WriteScript(std::string("worker_") + who, text);
    }
    // x = can't compile; its load error is logged, yet LoadScriptList still succeeds.
    WriteScript("broken", "x = ");
    CPScriptManager manager;
    ASSERT_TRUE(manager.LoadScriptList());
    EXPECT_THAT(Errors(),
                HasSubstr(Utf8ToCp1251("Ощибка\nbroken - broken:1: unexpected symbol near '<eof>'\n")));

    // The sum is taken before it is passed, so the scripts get 30, 40, 50 and 60 in list order.
    int32_t priority = 20;
    for (const char* name : {"main", "worker_a", "worker_b", "broken"})
    {
        RefPtr<CPLuaScript> script = manager.GetScript(name);
        script->SetPriority(priority += 10);
        ASSERT_TRUE(kernel->AddTask(script));
    }
    // main has five Update calls and sets result only after the fourth returns, so five passes are
    // needed.
    Pass(5);
    // boom brings no reply because worker_a fails before replying, while worker_b still answers
    // after.
    EXPECT_EQ(Global(manager.GetScript("main").Get(), "result"),
              "hello(a) hello(b) reply(a;by_name;1+2,3) reply(a;by_category;) reply(b;by_category;) "
              "reply(b;by_object;x) reply(b;after;)");
    EXPECT_THAT(Errors(),
                HasSubstr(Utf8ToCp1251("\nОшибка!\nworker_a:8: attempt to index local 't' (a nil value)\n")));
    EXPECT_THAT(Errors(), HasSubstr(Utf8ToCp1251("\nОшибка!\nbroken:1: unexpected symbol near '<eof>'\n")));
    // The failed worker is no longer a running task, while the other one is.
    EXPECT_FALSE(kernel->IsRunning(manager.GetScript("worker_a").Get()));
    EXPECT_TRUE(kernel->IsRunning(manager.GetScript("worker_b").Get()));
}

// Shut-down: a script suspended in Update reads the commands it had left and "release_all" in one last
// frame; one that never ran gets the command and never reads it.
TEST_F(ScriptManagerTest, ShutDownGivesSuspendedScriptsALastFrame)
{
    // reader will be suspended in Update, never is never started, and finished ends within its
    // first frame.
    WriteList("reader t_system\nnever t_system\nfinished t_system\n");
    WriteScript("reader", kEcho);
    WriteScript("never", kEcho);
    WriteScript("finished", "seen = 'once'");
    // The manager is made on the heap so that deleting it runs the shut-down while the RefPtrs
    // keep the scripts readable.
    auto* manager = new CPScriptManager();
    ASSERT_TRUE(manager->LoadScriptList());
    RefPtr<CPLuaScript> reader = manager->GetScript("reader");
    RefPtr<CPLuaScript> never = manager->GetScript("never");
    RefPtr<CPLuaScript> finished = manager->GetScript("finished");
    ASSERT_TRUE(kernel->AddTask(reader));
    ASSERT_TRUE(kernel->AddTask(finished));
    Pass();
    // These are queued after reader has suspended, so it hasn't read them when its task is killed.
    manager->SendCommandByName("reader", "x", "1");
    manager->SendCommandByName("reader", "y", "");
    kernel->KillAllTasks(); // the window was closed
    Pass();
    ASSERT_TRUE(kernel->GetRunningTasks().empty());

    // Deleting the manager sends release_all to the scripts and clears g_pScriptManager.
    delete manager;
    EXPECT_EQ(g_pScriptManager, nullptr);
    EXPECT_EQ(Global(reader.Get(), "seen"), "x(1) y() release_all() ");
    // never never ran, so seen is nil and its release_all waits in the queue.
    EXPECT_EQ(Global(never.Get(), "seen"), "nil");
    ASSERT_EQ(never->GetQueueSize(), 1u);
    ASSERT_TRUE(never->TakeNextCommand());
    EXPECT_EQ(never->GetCurrentCommand()->name, "release_all");
    // finished had already ended, so its release_all stays queued and unread.
    EXPECT_EQ(Global(finished.Get(), "seen"), "once");
    EXPECT_EQ(finished->GetQueueSize(), 1u);
    EXPECT_FALSE(never->IsRunning());
}
} // namespace
