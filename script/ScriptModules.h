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

#include <string>
#include <string_view>

// Sets the global `require` of `L`. Call it while the run state is built, inside a protected call.
void RegisterRequire(lua_State* L);

// The module key of a game path "Data\Scripts\<name>.lua" (lower-cased, folders joined by '/'), as require
// keeps it; empty when the path names no module file (letter case does not matter).
std::string ModuleKeyOfPath(std::string_view path);
// Whether a script of the state `L` has asked for the module `key` (whether or not it was found and ran).
bool HasRequired(lua_State* L, const std::string& key);
// Whether the module file of `key` reads and compiles, without running it; otherwise why not, in one line
// ("Data\Scripts\<name>.lua:<line>: <message>").
bool CheckModuleCompiles(const std::string& key, std::string& error);
