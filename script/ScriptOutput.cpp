#include "script/ScriptOutput.h"

#include "core/Log.h"

#include <cstdio>
#include <string>

#include <lua5.1/lua.hpp>

namespace
{
bool g_echo = false;
// Text written since the last end of line: the log takes whole lines.
std::string g_pending;
// A script that writes without ever ending a line is logged in pieces of this size.
constexpr size_t kLongestLine = 4096;

void Output(const std::string& text)
{
    if (g_echo)
        std::fwrite(text.data(), 1, text.size(), stdout);
    g_pending += text;
    size_t start = 0;
    for (size_t end = g_pending.find('\n'); end != std::string::npos; end = g_pending.find('\n', start))
    {
        LogMessage(kLogProgress, "%s\n", g_pending.substr(start, end - start).c_str());
        start = end + 1;
    }
    g_pending.erase(0, start);
    if (g_pending.size() >= kLongestLine)
        FlushScriptOutput();
}

// io.write: strings and numbers, in order; anything else is the script's error, as with the library's own. A
// script that chose another default output (io.output("file")) writes there through the library's own write.
// Upvalues: the library's write, io.output and io.stdout.
int Write(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_call(L, 0, 1);
    const bool toStdout = lua_rawequal(L, -1, lua_upvalueindex(3)) != 0;
    lua_pop(L, 1);
    if (!toStdout)
    {
        const int count = lua_gettop(L);
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_insert(L, 1);
        lua_call(L, count, LUA_MULTRET);
        return lua_gettop(L);
    }
    std::string text;
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i)
    {
        size_t length = 0;
        const char* piece = luaL_checklstring(L, i, &length);
        text.append(piece, length);
    }
    Output(text);
    return 0;
}

// print: every argument through tostring, separated by tabs, and an end of line.
int Print(lua_State* L)
{
    std::string text;
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i)
    {
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* piece = lua_tolstring(L, -1, &length);
        if (!piece)
            return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1)
            text += '\t';
        text.append(piece, length);
        lua_pop(L, 1);
    }
    Output(text + "\n");
    return 0;
}
} // namespace

void SetScriptOutputEcho(bool echo)
{
    g_echo = echo;
}

bool IsScriptOutputEchoed()
{
    return g_echo;
}

void RegisterScriptOutput(lua_State* L)
{
    lua_pushcfunction(L, Print);
    lua_setglobal(L, "print");
    lua_getglobal(L, "io");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "write");
        lua_getfield(L, -2, "output");
        lua_getfield(L, -3, "stdout");
        lua_pushcclosure(L, Write, 3);
        lua_setfield(L, -2, "write");
    }
    lua_pop(L, 1);
}

void FlushScriptOutput()
{
    if (!g_pending.empty())
        LogMessage(kLogProgress, "%s\n", g_pending.c_str());
    g_pending.clear();
}
