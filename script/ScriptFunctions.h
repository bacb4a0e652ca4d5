#pragma once
// The calling convention of every C function scripts call, and the table that registers them.
//
// A script function is a lua_CFunction registered as a global of each script's run state under its name. It
// reads its arguments by position (1 = first) with the Arg* helpers below, pushes its results in order with
// the Push* helpers and answers their count. The helpers that raise a script error (ArgRequiredText,
// ArgRequiredNumber) end the calling script with Lua's "bad argument" message; read every argument before
// making C++ objects that own memory, because a Lua error unwinds with longjmp and skips their destructors.
//
// Object references are light userdata holding the address of an engine object's CPRefObject base. A
// reference argument is accepted only when it is a live engine object of the class asked for; anything else
// (nil, a number, a destroyed object, a made-up address) reads as null, so a script can't crash the game with
// a stale or wrong reference.
//
// Adding a function: write it in the folder of the subsystem it drives, put it in its fixed place in
// kScriptFunctions (app/ScriptFunctionTable.cpp) with its arguments, results and summary, and run
// `make docs` to bring docs/scripting.md up to date (a test fails while it is not).

#include "core/Math.h"    // Required for: PVector3
#include "core/Numbers.h" // Required for: ToFloat, TruncateToInt
#include "core/RefObject.h"

#include <lua5.1/lua.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// A row of the table: the function and what the script reference (docs/scripting.md, written from the
// table by `make docs`) says of it. Arguments and results are written as "kind name, ...", the kinds
// being those of the Arg* and Push* helpers below: ref, text!, text, num!, num, flag.
struct PScriptFunction
{
    const char* name;
    lua_CFunction function;          // null while the function is not built; it is then not registered
    const char* arguments = nullptr; // "" for none
    const char* results = nullptr;   // "" for none
    const char* summary = nullptr;   // one sentence: what it does
    bool ourOwn = false;             // our own addition to the functions scripts have always had
};

// Every script function in registration order: the engine functions, then the game functions.
std::span<const PScriptFunction> GetScriptFunctionTable();
// Registers every built function of the table as a global of `L`.
void RegisterScriptFunctions(lua_State* L);

// --- Arguments ---

// The live engine object at argument `index`, or null.
CPRefObject* ArgObject(lua_State* L, int index);
// The live engine object of class T at argument `index`, or null.
template <class T> T* ArgObject(lua_State* L, int index)
{
    return dynamic_cast<T*>(ArgObject(L, index));
}
// A text or number (numbers become text); any other value raises the script error. The view stays valid
// while the function runs.
std::string_view ArgRequiredText(lua_State* L, int index);
// A text or number (numbers become text), or nothing.
std::optional<std::string_view> ArgText(lua_State* L, int index);
// A number, or a text that reads as one; 0 for anything else.
double ArgNumber(lua_State* L, int index);
// A number, or a text that reads as one; any other value raises the script error.
double ArgRequiredNumber(lua_State* L, int index);
// False for nil and false, true for everything else (and false for a missing argument).
bool ArgFlag(lua_State* L, int index);

// Lua numbers go into the engine's fields through TruncateToInt and ToFloat (core/Numbers.h):
// ArgNumber narrowed to a float, saturating at the float range.
float ArgFloat(lua_State* L, int index);
// ArgNumber truncated toward zero, saturating at the int32 range (NaN gives 0).
int32_t ArgInt(lua_State* L, int index);
// Arguments `first` ... `first` + 2 as x, y and z (each as ArgFloat).
PVector3 ArgVector3(lua_State* L, int first);

// --- Results ---

// Pushes the object's reference (a light userdata of its CPRefObject base; null pushes the null reference).
// The script gets no counted reference.
void PushObject(lua_State* L, const CPRefObject* object);
// Pushes the object's reference and hands the script the counted reference `object` holds, which the
// script gives back with Release. For functions that make an object for a script.
void PushOwnedObject(lua_State* L, RefPtr<CPRefObject> object);
void PushNumber(lua_State* L, double value);
void PushText(lua_State* L, std::string_view text);
void PushFlag(lua_State* L, bool value);
// Pushes x, y and z: three results.
void PushVector3(lua_State* L, PVector3 v);

// --- References scripts hold ---
// Scripts hold counted references they took with AddRef or got from PushOwnedObject; Release gives back only
// those, so a script can never drop a reference the engine holds.

// Takes one counted reference on a live object for the scripts. False (nothing taken) for a null object or
// one already queued for destruction.
bool TakeScriptReference(CPRefObject* object);
// Gives back one of the scripts' references. False (nothing released) when the scripts hold none.
bool ReleaseScriptReference(CPRefObject* object);
// Number of counted references the scripts hold on `object`.
int32_t CountScriptReferences(const CPRefObject* object);
// Forgets the scripts' references without releasing them (the scripts are gone; what they kept is reported
// as live at exit like any other leak).
void ForgetScriptReferences();
