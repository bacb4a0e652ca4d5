#pragma once
// The game's script functions: levels, combat, the player's state and the score table.

struct lua_State;

// ClearTimer(): the frame delta time becomes 0 for the rest of this frame.
int ScriptClearTimer(lua_State* L);
// SetDefaultCamera(): the wide-view default camera (10 degrees from z = 120.5) on render group 9.
int ScriptSetDefaultCamera(lua_State* L);
