#include "script/TextChunks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// The loaders below are called by Lua and may end in a Lua error, which unwinds with longjmp: they keep no
// C++ object that owns memory.
namespace
{
bool IsPrecompiled(int first)
{
    return first == static_cast<unsigned char>(LUA_SIGNATURE[0]);
}

int RaiseRefused(lua_State* L)
{
    return luaL_error(L, "%s", kPrecompiledRefused);
}

// Passes the pieces of another reader through, but ends the stream before a first byte that starts a
// precompiled chunk: Lua picks its undumper by the first byte of the stream alone, however the reader splits
// the chunk. Empty pieces carry no byte and are not the start.
struct PTextOnlyReader
{
    lua_Reader inner;
    void* data;
    bool started;
    bool refused;
};

const char* ReadTextOnly(lua_State* L, void* data, size_t* size)
{
    auto* reader = static_cast<PTextOnlyReader*>(data);
    *size = 0;
    if (reader->refused)
        return nullptr;
    const char* piece = reader->inner(L, reader->data, size);
    if (!reader->started && piece && *size > 0)
    {
        reader->started = true;
        if (IsPrecompiled(static_cast<unsigned char>(piece[0])))
        {
            reader->refused = true;
            *size = 0;
            return nullptr;
        }
    }
    return piece;
}

// lua_load through ReadTextOnly. A refused chunk raises the script error, after closing
// `closeBeforeRaise` when the caller gives one.
int LoadTextOnly(lua_State* L, lua_Reader inner, void* data, const char* chunkName, FILE* closeBeforeRaise)
{
    PTextOnlyReader reader{inner, data, false, false};
    const int status = lua_load(L, ReadTextOnly, &reader, chunkName);
    if (!reader.refused)
        return status;
    lua_pop(L, 1);
    if (closeBeforeRaise)
        fclose(closeBeforeRaise);
    return RaiseRefused(L);
}

// load's result: the function, or nil and the message.
int AnswerLoad(lua_State* L, int status)
{
    if (status == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

struct PTextPiece
{
    const char* text;
    size_t size;
};

const char* ReadTextPiece(lua_State*, void* data, size_t* size)
{
    auto* piece = static_cast<PTextPiece*>(data);
    *size = piece->size;
    piece->size = 0;
    return *size > 0 ? piece->text : nullptr;
}

// loadstring(text [, chunkname]).
int LoadStringTextOnly(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const char* chunkName = luaL_optstring(L, 2, text);
    PTextPiece piece{text, length};
    return AnswerLoad(L, LoadTextOnly(L, ReadTextPiece, &piece, chunkName, nullptr));
}

// The pieces of load's reader function (argument 1); each piece is kept alive in stack slot 3.
const char* ReadFromFunction(lua_State* L, void*, size_t* size)
{
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, 3);
    return lua_tolstring(L, 3, size);
}

// load(reader [, chunkname]).
int LoadTextOnlyFromFunction(lua_State* L)
{
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 3);
    return AnswerLoad(L, LoadTextOnly(L, ReadFromFunction, nullptr, chunkName, nullptr));
}

struct PLoadFile
{
    FILE* file;
    // A first line starting with "#" was skipped; its newline is given back so that line numbers hold.
    bool extraLine;
    char buffer[BUFSIZ];
};

const char* ReadLoadFile(lua_State*, void* data, size_t* size)
{
    auto* load = static_cast<PLoadFile*>(data);
    if (load->extraLine)
    {
        load->extraLine = false;
        *size = 1;
        return "\n";
    }
    *size = feof(load->file) ? 0 : fread(load->buffer, 1, sizeof(load->buffer), load->file);
    return *size > 0 ? load->buffer : nullptr;
}

// Replaces the chunk name at `nameIndex` with "cannot <what> <path>: <reason>".
int FileError(lua_State* L, const char* what, int nameIndex)
{
    const char* reason = strerror(errno);
    const char* path = lua_tostring(L, nameIndex) + 1;
    lua_pushfstring(L, "cannot %s %s: %s", what, path, reason);
    lua_remove(L, nameIndex);
    return LUA_ERRFILE;
}

// Loads the file at `path` (standard input when null) as the chunk "@<path>", skipping a first line that
// starts with "#".
int LoadFileTextOnly(lua_State* L, const char* path)
{
    const int nameIndex = lua_gettop(L) + 1;
    PLoadFile load;
    load.extraLine = false;
    if (path)
    {
        lua_pushfstring(L, "@%s", path);
        load.file = fopen(path, "r");
        if (!load.file)
            return FileError(L, "open", nameIndex);
    }
    else
    {
        lua_pushliteral(L, "=stdin");
        load.file = stdin;
    }
    FILE* const owned = path ? load.file : nullptr;
    int first = getc(load.file);
    if (first == '#')
    {
        load.extraLine = true;
        while ((first = getc(load.file)) != EOF && first != '\n')
        {
        }
        if (first == '\n')
            first = getc(load.file);
    }
    if (IsPrecompiled(first))
    {
        if (owned)
            fclose(owned);
        return RaiseRefused(L);
    }
    ungetc(first, load.file);
    const int status = LoadTextOnly(L, ReadLoadFile, &load, lua_tostring(L, -1), owned);
    const bool readFailed = ferror(load.file) != 0;
    if (owned)
        fclose(owned);
    if (readFailed)
    {
        lua_settop(L, nameIndex);
        return FileError(L, "read", nameIndex);
    }
    lua_remove(L, nameIndex);
    return status;
}

// loadfile([path]).
int LoadFileFunction(lua_State* L)
{
    return AnswerLoad(L, LoadFileTextOnly(L, luaL_optstring(L, 1, nullptr)));
}

// dofile([path]): runs the chunk and answers its results; a chunk that does not load is an error.
int DoFileFunction(lua_State* L)
{
    const char* path = luaL_optstring(L, 1, nullptr);
    const int top = lua_gettop(L);
    if (LoadFileTextOnly(L, path) != 0)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - top;
}
} // namespace

bool IsPrecompiledText(std::string_view text)
{
    return !text.empty() && IsPrecompiled(static_cast<unsigned char>(text.front()));
}

int LoadTextChunk(lua_State* L, std::string_view text, const std::string& name)
{
    if (IsPrecompiledText(text))
    {
        lua_pushfstring(L, "%s: %s", name.c_str(), kPrecompiledRefused);
        return LUA_ERRSYNTAX;
    }
    const std::string chunkName = "=" + name;
    return luaL_loadbuffer(L, text.data(), text.size(), chunkName.c_str());
}

void ReplaceChunkLoaders(lua_State* L)
{
    static const luaL_Reg kLoaders[] = {
        {"loadstring", LoadStringTextOnly},
        {"load", LoadTextOnlyFromFunction},
        {"loadfile", LoadFileFunction},
        {"dofile", DoFileFunction},
    };
    for (const luaL_Reg& loader : kLoaders)
    {
        lua_pushcfunction(L, loader.func);
        lua_setfield(L, LUA_GLOBALSINDEX, loader.name);
    }
}
