#pragma once
// The engine functions scripts call to drive render objects: matrices, the tree, flags, activation,
// animations and loading definitions. Each follows the convention of script/ScriptFunctions.h and is
// registered through its table. A reference that is not a live render object reads as null: the function
// then does nothing, or answers the null reference.

struct lua_State;

int ScriptSetLTransformation(lua_State* L);
int ScriptSetPTransformation(lua_State* L);
int ScriptGetChildObject(lua_State* L);
int ScriptGetParentObject(lua_State* L);
int ScriptSetVisible(lua_State* L);
int ScriptSetCollision(lua_State* L);
int ScriptActivateObject(lua_State* L);
int ScriptDeactivateObject(lua_State* L);
int ScriptSetAnimation(lua_State* L);
int ScriptLoadRenderObject(lua_State* L);
