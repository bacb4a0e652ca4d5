// The engine functions scripts call, through real scripts: conversions, splitting, references, the kernel,
// volumes, and every function called with missing or wrong arguments.
#include "ScriptTestSupport.h"

#include "core/GameSettings.h"
#include "core/GlobalTimer.h"
#include "core/ObjectReference.h"
#include "script/ScriptCommand.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace
{
using EngineScriptFunctionsTest = CPScriptTest;

// Each case runs a script that stores show(expression): the number of results, ": ", then the
// results joined by "|". show counts through arg.n, so nil results still count.
TEST_F(EngineScriptFunctionsTest, SplittingCheckingAndConverting)
{
    const struct
    {
        const char* expression;
        const char* result;
    } cases[] = {
        {"SplitString('a,,b', ',')", "3: a||b"},
        {"SplitString('', ',')", "0: "},
        {"SplitString(' x ; \"y;z\" ;', ';')", "2: x|y;z"},
        {"SplitString('a-b', '-+')", "2: a|b"}, // only the first character separates
        {"SplitString(' a b ', '')", "1: a b"},
        {"SplitString(12.5, '.')", "2: 12|5"},
        {"CheckString('a', 5)", "1: 5"},
        {"CheckString(5)", "1: 5"},
        {"CheckString('only')", "1: only"},
        {"PointerToString(nil)", "1: 0"},
        {"PointerToString(12345)", "1: 0"},
        {"PointerToString(io.stdout)", "1: 0"},
        {"PointerToString(StringToPointer(PointerToString(globalObject))) == PointerToString(globalObject)",
         "1: true"},
        {"StringToPointer(PointerToString(globalObject)) == globalObject", "1: true"},
        {"StringToPointer('  ' .. PointerToString(globalObject) .. 'xyz') == globalObject", "1: true"},
        {"StringToPointer('abc') == StringToPointer('0')", "1: true"},
        {"StringToPointer('123456') == StringToPointer('0')", "1: true"},
        {"StringToPointer('99999999999999999999999') == StringToPointer('0')", "1: true"},
        {"StringToPointer('-1') == StringToPointer('0')", "1: true"},
        {"type(StringToPointer('0'))", "1: userdata"},
        {"GetCurrentCommand(nil)", "0: "},
        {"GetCurrentParams('text')", "0: "},
        {"SetNextCommand(nil)", "1: false"},
        {"SetNextCommand(globalObject)", "1: false"},
        {"GetDeltaTime()", "1: 0.25"},
    };
    // Set before the scripts run, so GetDeltaTime reports 0.25, and reset afterwards for later
    // tests.
    g_deltaTime = 0.25f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expression);
        RefPtr<CPLuaScript> script = RunScript("calls", std::string(R"lua(
            local function show(...)
                local parts = {}
                for i = 1, arg.n do parts[i] = tostring(arg[i]) end
                return arg.n .. ": " .. table.concat(parts, "|")
            end
            result = show()lua") + c.expression + ")");
        Pass();
        EXPECT_EQ(Global(script.Get(), "result"), c.result);
    }
    g_deltaTime = 0.0f;
    // None of these calls raised a script error.
    EXPECT_EQ(Errors(), "");
}

// Results that would not fit on Lua's stack are a script error, not an overflow.
TEST_F(EngineScriptFunctionsTest, HugeResultListsAreAScriptError)
{
    // Splitting 20000 fields fails inside pcall. After Update the script waits, and on the next
    // pass it takes the pushed command and reads its 20001 parameters.
    RefPtr<CPLuaScript> script = RunScript("huge", R"lua(
        local ok, message = pcall(SplitString, string.rep("x,", 20000), ",")
        split = tostring(ok) .. " " .. message
        Update()
        SetNextCommand(globalObject)
        ok, message = pcall(GetCurrentParams, globalObject)
        params = tostring(ok) .. " " .. message
    )lua");
    Pass();
    EXPECT_THAT(Global(script.Get(), "split"), HasSubstr("false"));
    EXPECT_THAT(Global(script.Get(), "split"), HasSubstr("too many fields"));
    // Pushed between the passes, so SetNextCommand on the second pass finds this command.
    script->PushCommand(MakeScriptCommand("many", std::string(20000, ',') + "x"));
    Pass();
    EXPECT_THAT(Global(script.Get(), "params"), HasSubstr("false"));
    EXPECT_THAT(Global(script.Get(), "params"), HasSubstr("too many parameters"));
}

TEST_F(EngineScriptFunctionsTest, VolumesAreStoredWithinZeroToOne)
{
    const float soundBefore = g_soundVolume;
    const float musicBefore = g_musicVolume;
    const struct
    {
        const char* call;
        float sound;
        float music;
        const char* read;
    } cases[] = {
        {"SetSoundVolume(0.25) SetMusicVolume(0.75)", 0.25f, 0.75f, "0.25 0.75"},
        {"SetSoundVolume(2) SetMusicVolume(-1)", 1.0f, 0.0f, "1 0"},
        {"SetSoundVolume(0/0) SetMusicVolume('0.5')", 0.0f, 0.5f, "0 0.5"},
        {"SetSoundVolume() SetMusicVolume({})", 0.0f, 0.0f, "0 0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        RefPtr<CPLuaScript> script = RunScript(
            "volume", std::string(c.call) + "\nresult = GetSoundVolume() .. ' ' .. GetMusicVolume()");
        Pass();
        EXPECT_EQ(g_soundVolume, c.sound);
        EXPECT_EQ(g_musicVolume, c.music);
        EXPECT_EQ(Global(script.Get(), "result"), c.read);
    }
    // The global volumes are restored so later tests see their earlier values.
    g_soundVolume = soundBefore;
    g_musicVolume = musicBefore;
}

TEST_F(EngineScriptFunctionsTest, KillAllTasksLetsTheKernelRemoveEveryTask)
{
    // KillAllTasks does not stop the calling script at once: it runs on to Update and is only
    // marked for stopping.
    RefPtr<CPLuaScript> killer = RunScript("killer", "KillAllTasks()\nafter = 'ran on'\nUpdate()", 20);
    RefPtr<CPLuaScript> other = RunScript("other", "while true do Update() end", 30);
    Pass();
    EXPECT_EQ(Global(killer.Get(), "after"), "ran on");
    EXPECT_TRUE(killer->IsStopRequested());
    Pass();
    // After the next pass, no task is left running, including the looping "other".
    EXPECT_TRUE(kernel->GetRunningTasks().empty());
}

// A reference is used only when it is a live engine object of the right class; scripts give back only the
// counted references they took, so no script can release what the engine holds.
TEST_F(EngineScriptFunctionsTest, ReferencesFromScriptsAreCheckedAndCounted)
{
    RefPtr<CPScriptTestObject> object = MakeRef<CPScriptTestObject>();
    std::string stale;
    {
        RefPtr<CPScriptTestObject> gone = MakeRef<CPScriptTestObject>();
        // stale keeps the text reference of an object that is destroyed by the collection below.
        stale = FormatObjectReference(gone.Get());
    }
    CollectDeletedObjects();
    RefPtr<CPLuaScript> script = RunScript("refs", R"lua(
        AddRef(object)
        AddRef(object)
        Update()
        Release(object)
        Release(object)
        Update()
        Release(object)
        for i = 1, 100 do Release(globalObject) end
        local ghost = StringToPointer(stale)
        AddRef(ghost) Release(ghost) SendCommandByObject(ghost, "x", "y")
        ghostIsNull = tostring(ghost == StringToPointer("0"))
        SendCommandByObject(object, "not", "a script")
        SetNextCommand(object)
        Update()
    )lua");
    // The globals are set before the first Pass, which is when the script body first runs.
    SetGlobalObject(script.Get(), "object", object.Get());
    lua_pushstring(script->GetState(), stale.c_str());
    lua_setglobal(script->GetState(), "stale");
    const int32_t scriptCount = script->GetRefCount();

    Pass();
    // One reference is the test's and two were taken by the script, as CountScriptReferences
    // shows.
    EXPECT_EQ(object->GetRefCount(), 3);
    EXPECT_EQ(CountScriptReferences(object.Get()), 2);
    Pass();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(Errors(), "");
    // The third pass reports errors for the extra Release on object and for every Release on
    // globalObject, without changing either count. The stale reference becomes null, so the calls
    // on ghost do nothing.
    Pass();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(script->GetRefCount(), scriptCount);
    EXPECT_EQ(Global(script.Get(), "ghostIsNull"), "true") << Errors();
    EXPECT_THAT(Errors(), HasSubstr("refs:8: Release: the scripts hold no reference to this object"));
    EXPECT_THAT(Errors(), HasSubstr("refs:9: Release: the scripts hold no reference to this object"));
    // These errors do not end the script.
    EXPECT_FALSE(script->IsDone());
}

TEST_F(EngineScriptFunctionsTest, ObjectsQueuedForDestructionCanNotBeTakenBack)
{
    CPScriptTestObject* object = new CPScriptTestObject();
    object->AddRef();
    // The count is back at 0, so the object is queued for deletion but still allocated.
    object->Release(); // now waiting for the end of the pass
    RefPtr<CPLuaScript> script = RunScript("late", "AddRef(object)\nRelease(object)\nUpdate()");
    SetGlobalObject(script.Get(), "object", object);
    // RunPass is called without collecting, so the queued object still exists when its count is
    // checked. AddRef is refused and the count stays 0.
    kernel->RunPass();
    EXPECT_EQ(object->GetRefCount(), 0);
    EXPECT_THAT(Errors(), HasSubstr("late:1: AddRef: the object is being destroyed"));
    CollectDeletedObjects();
    EXPECT_FALSE(IsLiveObject(object));
}

TEST_F(EngineScriptFunctionsTest, OwnedObjectsHandedToScriptsAreGivenBackOnce)
{
    RefPtr<CPScriptTestObject> object = MakeRef<CPScriptTestObject>();
    RefPtr<CPLuaScript> script = RunScript("owner", "Release(made)\nRelease(made)\nUpdate()");
    // The pushed object carries one counted reference for the script, making 2. The first Release
    // gives it back and the second is an error.
    PushOwnedObject(script->GetState(), RefPtr<CPRefObject>(object));
    lua_setglobal(script->GetState(), "made");
    EXPECT_EQ(object->GetRefCount(), 2);
    Pass();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_THAT(Errors(), HasSubstr("owner:2: Release"));
}

// Every registered function, called with every argument list below, either does its work, does nothing,
// or raises a Lua error that pcall catches: none crashes or corrupts the script.
TEST_F(EngineScriptFunctionsTest, EveryFunctionSurvivesMissingAndWrongArguments)
{
    RefPtr<CPScriptTestObject> object = MakeRef<CPScriptTestObject>();
    // The list holds 19 values covering each Lua type, NaN, a huge number and engine references.
    // Every global function whose name starts with a capital, except Update (which waits), is
    // called with seven arguments for i in 1..19 and j in 1, 4, ..., 19.
    RefPtr<CPLuaScript> script = RunScript("abuse", R"lua(
        local values = {nil, false, true, 0, -1, 7.5, 0/0, 1e300, "", "x", "a, b", "123456789012", {}, print,
                        io.stdout, coroutine.create(function() end), globalObject, object, StringToPointer("1")}
        local count = 0
        for name, f in pairs(_G) do
            if type(f) == "function" and string.find(name, "^%u") and name ~= "Update" then
                for i = 1, 19 do
                    for j = 1, 19, 3 do
                        pcall(f, values[i], values[j], values[i], values[j], values[i], values[j], values[i])
                        count = count + 1
                    end
                end
            end
        end
        survived = count
        Update()
    )lua");
    SetGlobalObject(script.Get(), "object", object.Get());
    Pass();
    // survived is set only if the loop ran to its end.
    EXPECT_NE(Global(script.Get(), "survived"), "nil") << Errors();
    EXPECT_FALSE(script->IsDone());
    // Whatever references the calls took are all counted as the scripts', so the test's single
    // reference is the only other one.
    EXPECT_EQ(object->GetRefCount(), 1 + CountScriptReferences(object.Get()));
}
} // namespace
