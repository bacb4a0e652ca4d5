/*
 * Implements the argument readers and result pushers over the Lua 5.1 stack, the registration of
 * the function table as globals, and the bookkeeping of counted references scripts hold. That
 * bookkeeping is one map from object address to count, shared by PushOwnedObject,
 * TakeScriptReference and ReleaseScriptReference. Release therefore only undoes references
 * recorded there, and ForgetScriptReferences empties the map without releasing anything.
 */
#include "script/ScriptFunctions.h"

#include <unordered_map>

namespace
{
// A function-local static is built on its first use, so callers from other translation units never
// see it unconstructed.
std::unordered_map<const CPRefObject*, int32_t>& ScriptReferences()
{
    static std::unordered_map<const CPRefObject*, int32_t> references;
    return references;
}
} // namespace

void RegisterScriptFunctions(lua_State* L)
{
    for (const PScriptFunction& entry : GetScriptFunctionTable())
    {
        // Rows whose function isn't built are skipped and never become globals.
        if (!entry.function)
            continue;
        lua_pushstring(L, entry.name);
        lua_pushcclosure(L, entry.function, 0);
        // The name and closure pushed above are popped and assigned as a global through Lua 5.1's
        // globals pseudo-index.
        lua_settable(L, LUA_GLOBALSINDEX);
    }
}

CPRefObject* ArgObject(lua_State* L, int index)
{
    // Nil, numbers, text and full userdata are rejected here, before the address is checked at
    // all.
    if (lua_type(L, index) != LUA_TLIGHTUSERDATA)
        return nullptr;
    return UsableObjectAt(lua_touserdata(L, index));
}

std::string_view ArgRequiredText(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, index, &length);
    return std::string_view(text, length);
}

std::optional<std::string_view> ArgText(lua_State* L, int index)
{
    size_t length = 0;
    // lua_isstring also accepts numbers, and lua_tolstring then converts the number to text in
    // place on the stack.
    const char* text = lua_isstring(L, index) ? lua_tolstring(L, index, &length) : nullptr;
    if (!text)
        return std::nullopt;
    return std::string_view(text, length);
}

double ArgNumber(lua_State* L, int index)
{
    return lua_tonumber(L, index);
}

double ArgRequiredNumber(lua_State* L, int index)
{
    return luaL_checknumber(L, index);
}

float ArgFloat(lua_State* L, int index)
{
    return ToFloat(ArgNumber(L, index));
}

int32_t ArgInt(lua_State* L, int index)
{
    return TruncateToInt(ArgNumber(L, index));
}

PVector3 ArgVector3(lua_State* L, int first)
{
    // Three consecutive positions are read: first = 2 reads arguments 2, 3 and 4.
    return {ArgFloat(L, first), ArgFloat(L, first + 1), ArgFloat(L, first + 2)};
}

bool ArgFlag(lua_State* L, int index)
{
    return lua_toboolean(L, index) != 0;
}

void PushObject(lua_State* L, const CPRefObject* object)
{
    lua_pushlightuserdata(L, const_cast<CPRefObject*>(object));
}

void PushOwnedObject(lua_State* L, RefPtr<CPRefObject> object)
{
    CPRefObject* raw = object.Get();
    // A null object adds no map entry and pushes the null reference.
    if (raw)
        ++ScriptReferences()[raw];
    // Detach keeps the held reference from being given back when the parameter ends, so the count
    // just recorded stays on the object for the script.
    object.Detach();
    PushObject(L, raw);
}

void PushNumber(lua_State* L, double value)
{
    lua_pushnumber(L, value);
}

void PushText(lua_State* L, std::string_view text)
{
    lua_pushlstring(L, text.data(), text.size());
}

void PushFlag(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
}

void PushVector3(lua_State* L, PVector3 v)
{
    PushNumber(L, v.x);
    PushNumber(L, v.y);
    PushNumber(L, v.z);
}

bool TakeScriptReference(CPRefObject* object)
{
    // The object is checked before AddRef, so a null or dying object is neither counted nor
    // referenced.
    if (!UsableObjectAt(object))
        return false;
    object->AddRef();
    ++ScriptReferences()[object];
    return true;
}

bool ReleaseScriptReference(CPRefObject* object)
{
    auto& references = ScriptReferences();
    const auto it = references.find(object);
    if (it == references.end())
        return false;
    // An entry whose object is no longer live is dropped without calling Release.
    if (!IsLiveObject(object))
    {
        references.erase(it);
        return false;
    }
    // Reaching zero erases the entry: after two takes the count goes 2, 1, then the entry is
    // removed. A further release then returns false.
    if (--it->second <= 0)
        references.erase(it);
    object->Release();
    return true;
}

int32_t CountScriptReferences(const CPRefObject* object)
{
    const auto& references = ScriptReferences();
    const auto it = references.find(object);
    return it == references.end() ? 0 : it->second;
}

void ForgetScriptReferences()
{
    ScriptReferences().clear();
}
