#pragma once
// Code scripts share: `require(name)` runs the module "Data\Scripts\<name>.lua" once per script state and
// answers what it returned. The module is read through the game's file access (the archive first, then the
// disk) as text only, and runs in the calling script's state with the name as its one argument; a module
// that returns nothing answers true. Later requires of the same module in that state answer the kept value
// without running it again.
//
// A name is folder and file names of letters, digits and '_', joined by '.' or '/' (both mean a folder:
// "menus.common" is "Data\Scripts\menus\common.lua"); letter case does not matter, as in every game path.
// Anything else (an empty part, so ".." or a name that starts at a root, or any other character) is refused.
// A refused name, a missing module, one that does not compile or fails while it runs, and a module that
// requires itself through others (a -> b -> a) raise a script error that names the module.

#include <lua5.1/lua.hpp>

// Sets the global `require` of `L`. Call it while the run state is built, inside a protected call.
void RegisterRequire(lua_State* L);
