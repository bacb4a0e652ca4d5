#pragma once
// The game's script functions for combat: firing weapons and ending a script's task.

struct lua_State;

// Shot(weapon, object, x, y, z, dx, dy, dz): fires the weapon from the object's point (x, y, z) along its
// direction (dx, dy, dz), both taken into world space and flattened onto the plane z = 0 (the direction made
// unit length unless it is zero). Nothing for a null object or an unknown weapon.
int ScriptShot(lua_State* L);
// StopScript(script): asks the script's task to stop; the kernel removes it on its next pass. Nothing for a
// reference that is not a live script.
int ScriptStopScript(lua_State* L);
