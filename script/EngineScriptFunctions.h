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
int ScriptGetSoundVolume(lua_State* L);
int ScriptGetMusicVolume(lua_State* L);
int ScriptSetSoundVolume(lua_State* L);
int ScriptSetMusicVolume(lua_State* L);
