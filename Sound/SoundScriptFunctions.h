#pragma once
// The script functions that drive the sound system: the effect and music volumes, music and the special
// sounds. Each follows the convention of script/ScriptFunctions.h and is registered through its table.

struct lua_State;

// SetSoundVolume(volume) / SetMusicVolume(volume): store the setting and apply it to what is heard.
int ScriptSetSoundVolume(lua_State* L);
int ScriptSetMusicVolume(lua_State* L);
// PlayMusic(name): plays "Data\Music\<name>" in a loop in place of the current piece.
int ScriptPlayMusic(lua_State* L);
// PlaySpecialSound3D(sound, x, y, z) / PlaySpecialSound(sound): (re)starts the sound of that name in the
// effect list, the first placed at (x, y, z) standing still; an unknown name plays nothing.
int ScriptPlaySpecialSound3D(lua_State* L);
int ScriptPlaySpecialSound(lua_State* L);
