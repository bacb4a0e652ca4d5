#include "script/ScriptModules.h"

#include "core/Strings.h"
#include "files/FileReader.h"
#include "script/TextChunks.h"

#include <cstring>
#include <string>

// require is called by Lua and raises Lua errors, which unwind with longjmp: its own frame keeps no C++
// object that owns memory. The file is read in LoadModuleChunk, whose objects are gone before anything can
// raise an error.
namespace
{
// Longer names are refused; real ones are a few words.
constexpr size_t kMaxModuleName = 200;
// The registry tables of a state: the value of each module run, by key; the keys of the modules being run,
// the outermost first.
constexpr const char* kModulesKey = "korvane.modules";
constexpr const char* kLoadingKey = "korvane.modules.loading";
// The keys of every module a script of the state asked for, found or not: a change to one of them concerns it.
constexpr const char* kAskedKey = "korvane.modules.asked";
constexpr const char* kScriptFolder = "Data\\Scripts\\";

// The key of a module name: lower-cased for A-Z, its '.' separators made '/'. False for a refused name.
bool ModuleKey(const char* name, size_t length, char (&key)[kMaxModuleName + 1])
{
    if (length == 0 || length > kMaxModuleName)
        return false;
    bool partStarts = true;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = name[i];
        if (c == '.' || c == '/')
        {
            if (partStarts)
                return false;
            key[i] = '/';
            partStarts = true;
            continue;
        }
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (!lower && !upper && !(c >= '0' && c <= '9') && c != '_')
            return false;
        key[i] = upper ? static_cast<char>(c - 'A' + 'a') : c;
        partStarts = false;
    }
    key[length] = '\0';
    return !partStarts;
}

enum class PModuleLoad
{
    kLoaded,      // the chunk is on top of the stack
    kFailed,      // Lua's message is on top of the stack
    kMissing,     // nothing pushed
    kPrecompiled, // nothing pushed
};

// Reads "Data\Scripts\<key>.lua" and loads it as the chunk "<key>.lua". Raises no Lua error (luaL_loadbuffer
// is a protected call).
std::string ModulePath(const char* key)
{
    std::string path = kScriptFolder;
    for (const char* c = key; *c; ++c)
        path += *c == '/' ? '\\' : *c;
    return path + ".lua";
}

PModuleLoad LoadModuleChunk(lua_State* L, const char* key)
{
    const std::string path = ModulePath(key);
    CPFileReader file(path);
    if (Failed(file.Load()))
        return PModuleLoad::kMissing;
    const std::string_view text = file.GetText();
    if (IsPrecompiledText(text))
        return PModuleLoad::kPrecompiled;
    const std::string chunkName = "=" + std::string(key) + ".lua";
    return luaL_loadbuffer(L, text.data(), text.size(), chunkName.c_str()) == 0 ? PModuleLoad::kLoaded
                                                                                : PModuleLoad::kFailed;
}

// Pushes the registry table stored under `name`, made empty the first time.
void PushRegistryTable(lua_State* L, const char* name)
{
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, name);
}

// Raises "<where>: circular require: a -> b -> a": the modules being run at `loading` from entry `first` on,
// then `key` again.
int RaiseCircle(lua_State* L, int loading, int first, const char* key)
{
    luaL_where(L, 1);
    luaL_Buffer chain;
    luaL_buffinit(L, &chain);
    luaL_addstring(&chain, "circular require: ");
    for (int i = first; i <= static_cast<int>(lua_objlen(L, loading)); ++i)
    {
        lua_rawgeti(L, loading, i);
        luaL_addvalue(&chain);
        luaL_addstring(&chain, " -> ");
    }
    luaL_addstring(&chain, key);
    luaL_pushresult(&chain);
    lua_concat(L, 2);
    return lua_error(L);
}

// The text of the error value on top: a text or number as it is, else its type.
const char* ErrorText(lua_State* L)
{
    if (lua_isstring(L, -1))
        return lua_tostring(L, -1);
    return lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, -1));
}

// require(name).
int Require(lua_State* L)
{
    size_t length = 0;
    const char* name = luaL_checklstring(L, 1, &length);
    char key[kMaxModuleName + 1];
    if (!ModuleKey(name, length, key))
        return luaL_error(L,
                          "bad module name '%s': names are letters, digits and '_' in parts joined by '.' "
                          "or '/'",
                          name);
    lua_settop(L, 1);
    PushRegistryTable(L, kAskedKey);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, key);
    lua_settop(L, 1);
    PushRegistryTable(L, kModulesKey); // 2
    lua_getfield(L, 2, key);
    if (!lua_isnil(L, -1))
        return 1;
    lua_pop(L, 1);

    PushRegistryTable(L, kLoadingKey); // 3
    const int depth = static_cast<int>(lua_objlen(L, 3));
    for (int i = 1; i <= depth; ++i)
    {
        lua_rawgeti(L, 3, i);
        const bool same = std::strcmp(lua_tostring(L, -1), key) == 0;
        lua_pop(L, 1);
        if (same)
            return RaiseCircle(L, 3, i, key);
    }

    switch (LoadModuleChunk(L, key))
    {
    case PModuleLoad::kLoaded:
        break;
    case PModuleLoad::kMissing:
        return luaL_error(L, "module '%s' not found: no file Data\\Scripts\\%s.lua", name,
                          luaL_gsub(L, key, "/", "\\"));
    case PModuleLoad::kPrecompiled:
        return luaL_error(L, "error loading module '%s': %s", name, kPrecompiledRefused);
    case PModuleLoad::kFailed:
        return luaL_error(L, "error loading module '%s': %s", name, lua_tostring(L, -1));
    }

    lua_pushstring(L, key);
    lua_rawseti(L, 3, depth + 1);
    lua_pushvalue(L, 1);
    const int status = lua_pcall(L, 1, 1, 0);
    // Off the list however the run ended, so that a script that catches the error may require it again.
    lua_pushnil(L);
    lua_rawseti(L, 3, depth + 1);
    if (status != 0)
    {
        lua_pushfstring(L, "error running module '%s': %s", name, ErrorText(L));
        return lua_error(L);
    }
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, 2, key);
    return 1;
}
} // namespace

void RegisterRequire(lua_State* L)
{
    lua_pushcfunction(L, Require);
    lua_setfield(L, LUA_GLOBALSINDEX, "require");
}

std::string ModuleKeyOfPath(std::string_view path)
{
    const std::string_view folder = kScriptFolder;
    const std::string_view extension = ".lua";
    if (path.size() <= folder.size() + extension.size())
        return {};
    for (size_t i = 0; i < folder.size(); ++i)
        if (AsciiLower(path[i]) != AsciiLower(folder[i]))
            return {};
    std::string name(path.substr(folder.size(), path.size() - folder.size() - extension.size()));
    if (!AsciiEqualsIgnoreCase(path.substr(path.size() - extension.size()), extension))
        return {};
    for (char& c : name)
        if (c == '\\')
            c = '/';
    char key[kMaxModuleName + 1];
    return ModuleKey(name.data(), name.size(), key) ? std::string(key) : std::string();
}

bool HasRequired(lua_State* L, const std::string& key)
{
    if (!L)
        return false;
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kAskedKey);
    bool asked = false;
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, key.c_str());
        asked = lua_toboolean(L, -1) != 0;
    }
    lua_settop(L, top);
    return asked;
}

bool CheckModuleCompiles(const std::string& key, std::string& error)
{
    const std::string path = ModulePath(key.c_str());
    lua_State* L = luaL_newstate();
    if (!L)
        return true;
    bool compiles = false;
    switch (LoadModuleChunk(L, key.c_str()))
    {
    case PModuleLoad::kLoaded:
        compiles = true;
        break;
    case PModuleLoad::kMissing:
        error = path + ": the file can't be read";
        break;
    case PModuleLoad::kPrecompiled:
        error = path + ": " + kPrecompiledRefused;
        break;
    case PModuleLoad::kFailed:
    {
        // Lua names the place "<key>.lua:<line>:"; the file's game path reads better.
        const std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        const std::string prefix = key + ".lua:";
        error = message.compare(0, prefix.size(), prefix) == 0 ? path + message.substr(prefix.size() - 1)
                                                                : path + ": " + message;
        break;
    }
    }
    lua_close(L);
    return compiles;
}
