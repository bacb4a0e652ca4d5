#pragma once
// Loading Lua code as text only. Lua 5.1 trusts a precompiled chunk's contents (a damaged one can make the
// loader allocate without bound, read past its data or never finish), so every way a script can load code
// refuses a chunk that starts with the precompiled signature's first byte: the host's own loading of script
// texts and the base library's loadstring, load, loadfile and dofile.

#include <lua5.1/lua.hpp>

#include <string>
#include <string_view>

// The script error every loader raises for a precompiled chunk.
inline constexpr const char* kPrecompiledRefused = "precompiled chunks are not accepted";

// Whether `text` starts as a precompiled chunk does.
bool IsPrecompiledText(std::string_view text);

// Loads `text` as a chunk whose messages read "<name>:<line>: ...". Answers Lua's load status with the
// function, or the message, on top of `L`; a precompiled chunk is refused as a syntax error.
int LoadTextChunk(lua_State* L, std::string_view text, const std::string& name);

// Replaces the globals loadstring, load, loadfile and dofile of `L` (opened by luaopen_base) with versions
// that behave as Lua's own but raise a script error, "precompiled chunks are not accepted", for a
// precompiled chunk. Call it right after opening the base library, inside a protected call.
void ReplaceChunkLoaders(lua_State* L);
