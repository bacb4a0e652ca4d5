#pragma once
// The renderer's script functions.

struct lua_State;

// DrawDynamicObject(object): adds the object and its visible descendants to this frame's dynamic block.
int ScriptDrawDynamicObject(lua_State* L);
// SetFade(level): screen brightness, 0 black, 1 and above normal.
int ScriptSetFade(lua_State* L);
