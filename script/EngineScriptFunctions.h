#pragma once
// The engine functions scripts call that need no scene: frame time, references, commands, conversions between
// references and text, the kernel and the volume settings. Each follows the convention of
// script/ScriptFunctions.h and is registered through its table.

struct lua_State;

int ScriptGetDeltaTime(lua_State* L);
int ScriptAddRef(lua_State* L);
int ScriptRelease(lua_State* L);
int ScriptSendCommandByName(lua_State* L);
int ScriptSendCommandByObject(lua_State* L);
int ScriptSendCommandByCategory(lua_State* L);
int ScriptSetNextCommand(lua_State* L);
int ScriptGetCurrentCommand(lua_State* L);
int ScriptGetCurrentParams(lua_State* L);
int ScriptPointerToString(lua_State* L);
int ScriptStringToPointer(lua_State* L);
int ScriptCheckString(lua_State* L);
int ScriptSplitString(lua_State* L);
int ScriptKillAllTasks(lua_State* L);
// A volume setting (g_soundVolume or g_musicVolume, core/GameSettings.h): Get pushes it; Set stores argument 1
// brought into 0 ... 1 (NaN and non-numbers give 0).
template <float& volume> int ScriptGetVolume(lua_State* L);
template <float& volume> int ScriptSetVolume(lua_State* L);
