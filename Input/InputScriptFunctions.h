#pragma once
// The script functions of the input task, for a screen that rebinds keys and one that takes typed text.
// They follow the convention of script/ScriptFunctions.h and come after the engine's and the game's functions
// in the table.

struct lua_State;

// GetLastKeyName(): the names of the keys and controller keys (Input/KeyNames.h, as "Actions.cfg" writes
// them) that went down since the previous call, oldest first, so the key pressed last is the last result; no
// result when none went down. Bound or not, and also while the actions are off.
int ScriptGetLastKeyName(lua_State* L);
// ReloadActions(): reads the player's "Actions.cfg" again and applies it from the next frame on. Answers
// false when it can't be read (the bindings stay as they were).
int ScriptReloadActions(lua_State* L);
// SetActionKey(action, key name): binds the key to the action in the player's "Actions.cfg", in place of the
// action's key of the same kind (keyboard or controller) and of what the key sent before; writes the file as
// a whole (a temporary file renamed over it) and applies it. Answers false, changing nothing, when the key
// name is unknown or the action can't be written. When the file can't be saved the binding holds for this
// run only: the answer is true and the reason the system gave ("Permission denied").
int ScriptSetActionKey(lua_State* L);
// GetActionKeys(action): the names of the keys bound to the action, keyboard keys first; no result when none.
int ScriptGetActionKeys(lua_State* L);
// GetKeyAction(key name): the action the key sends, or no result when it sends none.
int ScriptGetKeyAction(lua_State* L);
