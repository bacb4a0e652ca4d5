/*
 * Implements the Lua-callable engine functions that need no scene. Each one reads its arguments
 * from the Lua stack, acts on engine globals (frame time, the script manager, the kernel, the
 * volume settings) and returns how many values it pushed. The command functions feed CPLuaScript
 * queues; a script then steps through its queue with SetNextCommand and reads the current entry
 * with GetCurrentCommand and GetCurrentParams.
 */
#include "script/EngineScriptFunctions.h"

#include "core/GameSettings.h"
#include "core/GlobalTimer.h"
#include "core/Kernel.h"
#include "core/Log.h"
#include "core/ObjectReference.h"
#include "resources/Splitter.h"
#include "script/LuaScript.h"
#include "script/ScriptFunctions.h"
#include "script/ScriptManager.h"

#include <cmath>
#include <string>

namespace
{
// Logs a script's misuse with its place in the script ("main:12: ").
void LogScriptMistake(lua_State* L, const char* message)
{
    // Level 1 is the function that called the C function, so the place pushed here is in the
    // script; it is popped after logging.
    luaL_where(L, 1);
    LogMessage(kLogError, "%s%s\n", lua_tostring(L, -1), message);
    lua_pop(L, 1);
}

// Pushes the fields of `text`; -1 (nothing pushed) when they don't fit on the Lua stack.
int PushFields(lua_State* L, std::string_view text, char separator)
{
    CPSplitter splitter(text, separator, true);
    int count = 0;
    for (std::string field; splitter.NextToken(field); ++count)
    {
        // Room is checked before each push; on failure the fields already pushed are popped, so
        // the stack is left as it was on entry.
        if (!lua_checkstack(L, 1))
        {
            lua_pop(L, count);
            return -1;
        }
        PushText(L, field);
    }
    return count;
}

// Volumes are 0 ... 1; anything else (NaN included) is brought into that range.
float ClampVolume(double value)
{
    // The negated test also catches NaN and negatives: -0.2 and NaN give 0, 0.5 stays 0.5, 1.5
    // gives 1.
    if (!(value > 0.0))
        return 0.0f;
    return value < 1.0 ? static_cast<float>(value) : 1.0f;
}

// A command for the scripts `send` picks by the text of argument 1 (a name or a category); arguments 2 and 3
// are the command and its parameter text.
using PSendCommand = void (CPScriptManager::*)(std::string_view receivers, std::string_view command,
                                               std::string_view paramText);
// The member pointer lets sending by name and by category share one way of reading arguments. All
// three arguments are read before the manager is checked.
int SendCommandTo(lua_State* L, PSendCommand send)
{
    const std::string_view receivers = ArgRequiredText(L, 1);
    const std::string_view command = ArgRequiredText(L, 2);
    const std::string_view params = ArgRequiredText(L, 3);
    if (g_pScriptManager)
        (g_pScriptManager->*send)(receivers, command, params);
    return 0;
}
} // namespace

int ScriptGetDeltaTime(lua_State* L)
{
    PushNumber(L, g_deltaTime);
    return 1;
}

int ScriptAddRef(lua_State* L)
{
    CPRefObject* object = ArgObject(L, 1);
    // A light user data that IsLiveObject accepts but ArgObject turns down is treated as an object
    // that is being destroyed.
    const bool beingDestroyed =
        !object && lua_type(L, 1) == LUA_TLIGHTUSERDATA && IsLiveObject(lua_touserdata(L, 1));
    if (beingDestroyed || (object && !TakeScriptReference(object)))
        LogScriptMistake(L, "AddRef: the object is being destroyed");
    return 0;
}

int ScriptRelease(lua_State* L)
{
    CPRefObject* object = ArgObject(L, 1);
    // A null or unrecognised argument is ignored without a log entry.
    if (object && !ReleaseScriptReference(object))
        LogScriptMistake(L, "Release: the scripts hold no reference to this object");
    return 0;
}

int ScriptSendCommandByName(lua_State* L)
{
    return SendCommandTo(L, &CPScriptManager::SendCommandByName);
}

int ScriptSendCommandByObject(lua_State* L)
{
    // A non-script argument drops the command silently; PushCommand also drops it when the task is
    // not running.
    CPLuaScript* script = ArgObject<CPLuaScript>(L, 1);
    if (!script)
        return 0;
    const std::string_view command = ArgRequiredText(L, 2);
    const std::string_view params = ArgRequiredText(L, 3);
    script->PushCommand(MakeScriptCommand(command, params));
    return 0;
}

int ScriptSendCommandByCategory(lua_State* L)
{
    return SendCommandTo(L, &CPScriptManager::SendCommandByCategory);
}

int ScriptSetNextCommand(lua_State* L)
{
    CPLuaScript* script = ArgObject<CPLuaScript>(L, 1);
    // Pushes false when argument 1 is not a script; otherwise TakeNextCommand retires the current
    // command and makes the next one current.
    PushFlag(L, script && script->TakeNextCommand());
    return 1;
}

int ScriptGetCurrentCommand(lua_State* L)
{
    const CPLuaScript* script = ArgObject<CPLuaScript>(L, 1);
    const PScriptCommand* command = script ? script->GetCurrentCommand() : nullptr;
    if (!command)
        return 0;
    PushText(L, command->name);
    return 1;
}

int ScriptGetCurrentParams(lua_State* L)
{
    const CPLuaScript* script = ArgObject<CPLuaScript>(L, 1);
    const PScriptCommand* command = script ? script->GetCurrentCommand() : nullptr;
    if (!command)
        return 0;
    const size_t count = command->params.size();
    // The cap keeps the cast to int from overflowing; lua_checkstack then reserves room for every
    // parameter at once.
    if (count > 1000000 || !lua_checkstack(L, static_cast<int>(count)))
        return luaL_error(L, "GetCurrentParams: too many parameters (%d)",
                          static_cast<int>(std::min<size_t>(count, 1000000)));
    for (const std::string& param : command->params)
        PushText(L, param);
    return static_cast<int>(count);
}

int ScriptPointerToString(lua_State* L)
{
    char text[32];
    size_t length = 0;
    {
        const std::string formatted = FormatObjectReference(ArgObject(L, 1));
        // copy writes at most 32 bytes and no terminator, which is why the string is pushed with
        // an explicit length.
        length = formatted.copy(text, sizeof text);
    }
    lua_pushlstring(L, text, length);
    return 1;
}

int ScriptStringToPointer(lua_State* L)
{
    PushObject(L, ParseObjectReference(ArgRequiredText(L, 1)));
    return 1;
}

int ScriptCheckString(lua_State* L)
{
    // Returning 1 hands back the top stack value, which is the argument itself when it is the only
    // one.
    ArgRequiredText(L, 1);
    return 1;
}

int ScriptSplitString(lua_State* L)
{
    const std::string_view text = ArgRequiredText(L, 1);
    const std::string_view separator = ArgRequiredText(L, 2);
    // Only the first character of the separator is used: "ab" splits at 'a', and an empty
    // separator passes '\0'.
    const int count = PushFields(L, text, separator.empty() ? '\0' : separator.front());
    if (count < 0)
        return luaL_error(L, "SplitString: too many fields");
    return count;
}

int ScriptKillAllTasks(lua_State*)
{
    if (g_pKernel)
        g_pKernel->KillAllTasks();
    return 0;
}

template <float& volume> int ScriptGetVolume(lua_State* L)
{
    PushNumber(L, volume);
    return 1;
}

template <float& volume> int ScriptSetVolume(lua_State* L)
{
    volume = ClampVolume(ArgNumber(L, 1));
    return 0;
}

// The templates are defined only in this file, so each volume getter and setter must be
// instantiated here for other code to link against it.
template int ScriptGetVolume<g_soundVolume>(lua_State* L);
template int ScriptGetVolume<g_musicVolume>(lua_State* L);
template int ScriptSetVolume<g_soundVolume>(lua_State* L);
template int ScriptSetVolume<g_musicVolume>(lua_State* L);
