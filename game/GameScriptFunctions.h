#pragma once
// The game's script functions: levels, combat, the player's state and the score table.

struct lua_State;

// ClearTimer(): the frame delta time becomes 0 for the rest of this frame.
int ScriptClearTimer(lua_State* L);
// SetDefaultCamera(): the wide-view default camera (10 degrees from z = 120.5) on render group 9.
int ScriptSetDefaultCamera(lua_State* L);
// CreateStarField(x0, x1, y0, y1, count): a star field of `count` (truncated) stars in the box, advanced once
// with step 0 at position 0; the script gets its one counted reference (give it back with Release).
int ScriptCreateStarField(lua_State* L);
