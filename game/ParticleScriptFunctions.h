#pragma once
// The game's script functions that emit particles.

struct lua_State;

// Shleyf(system, lifetime, size, object): one fading particle of the system at the object's origin in world
// space, standing still, of half-size `size`. Nothing for a null object or an unknown system.
int ScriptShleyf(lua_State* L);
// TakeBonus(x, y, z): the pick-up burst, 20 fading particles of "rocket2" flying out of (x, y, z) in random
// directions at 1 unit a second, each living 0.2 to 1.2 seconds.
int ScriptTakeBonus(lua_State* L);
// HideTitle(): the title-clearing burst, 70 fading particles of "rocket" spread over a band 10 units wide
// and 2 high about the scroll position, flying in random directions.
int ScriptHideTitle(lua_State* L);
