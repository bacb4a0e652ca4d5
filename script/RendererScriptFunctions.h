#pragma once
// The renderer's script functions.

struct lua_State;

// DrawDynamicObject(object): adds the object and its visible descendants to this frame's dynamic block.
int ScriptDrawDynamicObject(lua_State* L);
// SetFade(level): screen brightness, 0 black, 1 and above normal.
int ScriptSetFade(lua_State* L);
// GetVerticalSync(): whether frames wait for the vertical blank ("vsync" of config.cfg).
int ScriptGetVerticalSync(lua_State* L);
// SetVerticalSync(flag): turns the wait for the vertical blank on or off at once.
int ScriptSetVerticalSync(lua_State* L);
