#pragma once
// Shared by the script tests: each test runs in a scratch folder (tests/TestSupport.h) where it writes
// Data/Scripts/*.lua and list.dat, with a kernel and helpers to load scripts and to read what they left in
// their globals.

#include "core/Kernel.h"
#include "script/LuaScript.h"
#include "script/ScriptFunctions.h"
#include "script/ScriptManager.h"
#include "tests/TestSupport.h"

#include <filesystem>
#include <string>

// An engine object that is not a script, for reference arguments.
class CPScriptTestObject : public CPRefObject
{
public:
    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPScriptTestObject"; }
};

class CPScriptTest : public CPScratchDirTest
{
protected:
    void SetUp() override
    {
        CPScratchDirTest::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::create_directories("Data/Scripts");
        kernel = new CPKernel();
    }

    void TearDown() override
    {
        delete g_pScriptManager;
        delete kernel;
        ForgetScriptReferences();
        CollectDeletedObjects();
        DestroyAllObjects(false);
        CPScratchDirTest::TearDown();
    }

    static void WriteScript(const std::string& name, const std::string& text)
    {
        WriteDiskFile("Data/Scripts/" + name + ".lua", text);
    }

    static void WriteList(const std::string& text) { WriteDiskFile("Data/Scripts/list.dat", text); }

    // A script loaded from a text written under `name`, not started.
    static RefPtr<CPLuaScript> LoadScript(const std::string& name, const std::string& text)
    {
        WriteScript(name, text);
        RefPtr<CPLuaScript> script = MakeRef<CPLuaScript>();
        EXPECT_EQ(script->Load(name), 0);
        return script;
    }

    // A script loaded and added to the kernel.
    RefPtr<CPLuaScript> RunScript(const std::string& name, const std::string& text, int32_t priority = 20)
    {
        RefPtr<CPLuaScript> script = LoadScript(name, text);
        script->SetPriority(priority);
        EXPECT_TRUE(kernel->AddTask(script));
        return script;
    }

    // `passes` kernel passes with collection, as the loop runs them.
    void Pass(int passes = 1)
    {
        for (int i = 0; i < passes; ++i)
        {
            kernel->RunPass();
            CollectDeletedObjects();
        }
    }

    // The script's global `name` as text ("nil" when it is not a text or number).
    static std::string Global(const CPLuaScript* script, const char* name)
    {
        lua_State* L = script->GetState();
        lua_getglobal(L, name);
        const char* text = lua_tostring(L, -1);
        std::string value = text ? text : "nil";
        lua_pop(L, 1);
        return value;
    }

    static void SetGlobalObject(const CPLuaScript* script, const char* name, const CPRefObject* object)
    {
        lua_State* L = script->GetState();
        PushObject(L, object);
        lua_setglobal(L, name);
    }

    CPKernel* kernel = nullptr;
};
