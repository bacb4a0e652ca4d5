#include "script/LuaScript.h"

#include "core/ErrorBoard.h"
#include "core/Log.h"
#include "core/StopSignal.h"
#include "files/FileReader.h"
#include "core/TextCodec.h" // Required for: _cp1251
#include "script/ScriptFunctions.h"
#include "script/ScriptList.h"
#include "script/ScriptModules.h"
#include "script/ScriptOutput.h"
#include "script/TextChunks.h"

#include <cstdlib>

namespace
{
// How many instructions a script runs between looks at the stop signal.
constexpr int kStopCheckInstructions = 10000;

// Lua's allocator with a budget: an allocation that would take the state past its limit fails, and Lua
// raises "not enough memory" in the script, which ends it like any other error.
void* BudgetAllocator(void* userData, void* block, size_t oldSize, size_t newSize)
{
    auto* budget = static_cast<CPLuaScript::PMemoryBudget*>(userData);
    if (newSize == 0)
    {
        std::free(block);
        budget->used -= oldSize;
        return nullptr;
    }
    // Lua passes the old size only for a block it has; a new block may come with any old size.
    const size_t had = block ? oldSize : 0;
    if (newSize > had && newSize - had > budget->limit - budget->used)
    {
        budget->refused = true;
        return nullptr;
    }
    void* moved = std::realloc(block, newSize);
    if (!moved)
        return nullptr;
    budget->used = budget->used - had + newSize;
    return moved;
}

// Runs every kStopCheckInstructions instructions: when the program was asked to end, the script hands the
// pass back at once (a count hook may yield in Lua 5.1), so a script stuck in a loop can't hold off the
// tear-down.
void StopSignalHook(lua_State* L, lua_Debug*)
{
    if (StopSignalRaised())
        lua_yield(L, 0);
}
// What the global Update yields: a resume that yields a number truncating to this keeps the script going.
constexpr int kUpdateYield = 7;

int PanicHandler(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    LogMessage(kLogError, "\nScript Error!\n%s\n", message ? message : "");
    return 0;
}

int UpdateFunction(lua_State* L)
{
    lua_pushnumber(L, kUpdateYield);
    return lua_yield(L, 1);
}

// Whether a yielded number, truncated toward zero, is the Update value (NaN and huge values are not).
bool IsUpdateValue(double value)
{
    return value >= kUpdateYield && value < kUpdateYield + 1;
}

struct PErrorValueText
{
    lua_State* thread;
    std::string text;
};

// Moves the error value from the failed coroutine to `L` and, when its __tostring gives a text or a number,
// answers that text. A __tostring that fails or answers anything else leaves the text as it was.
int ErrorValueTextProtected(lua_State* L)
{
    auto* request = static_cast<PErrorValueText*>(lua_touserdata(L, 1));
    lua_xmove(request->thread, L, 1);
    if (luaL_callmeta(L, -1, "__tostring") && lua_isstring(L, -1))
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        request->text.assign(text, length);
    }
    return 0;
}

struct PRunStateBuild
{
    CPLuaScript* script;
    lua_State* thread;
};

// Builds the run state inside a protected call, so that running out of memory is a failed build, not a
// panic.
int BuildRunStateProtected(lua_State* L)
{
    auto* build = static_cast<PRunStateBuild*>(lua_touserdata(L, 1));
    static const struct
    {
        lua_CFunction open;
        const char* name;
    } kLibraries[] = {
        {luaopen_base, ""},
        {luaopen_io, LUA_IOLIBNAME},
        {luaopen_os, LUA_OSLIBNAME},
        {luaopen_string, LUA_STRLIBNAME},
        {luaopen_math, LUA_MATHLIBNAME},
        {luaopen_table, LUA_TABLIBNAME},
    };
    for (const auto& library : kLibraries)
    {
        lua_pushcfunction(L, library.open);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
    }
    RegisterScriptOutput(L);
    ReplaceChunkLoaders(L);
    RegisterRequire(L);
    lua_pushstring(L, "Update");
    lua_pushcclosure(L, UpdateFunction, 0);
    lua_settable(L, LUA_GLOBALSINDEX);
    RegisterScriptFunctions(L);

    PushObject(L, build->script);
    lua_setglobal(L, "globalObject");

    build->thread = lua_newthread(L);
    // The registry keeps the coroutine from being collected.
    lua_setfield(L, LUA_REGISTRYINDEX, "korvane.coroutine");
    return 0;
}
// Sets the global RESTORED_STATE to the text at the light user data argument.
int SetRestoredStateProtected(lua_State* L)
{
    const auto* text = static_cast<const std::string*>(lua_touserdata(L, 1));
    lua_pushlstring(L, text->data(), text->size());
    lua_setglobal(L, "RESTORED_STATE");
    return 0;
}

// Whether `text` compiles as the chunk `name`, in a throwaway state that runs nothing; Lua's message when
// it doesn't (empty when not even a state could be made).
bool CheckCompiles(const std::string& text, const std::string& name, size_t memoryLimit, std::string& message)
{
    CPLuaScript::PMemoryBudget budget{.limit = memoryLimit};
    lua_State* check = lua_newstate(BudgetAllocator, &budget);
    if (!check)
        return true;
    lua_atpanic(check, PanicHandler);
    const bool compiles = LoadTextChunk(check, text, name) == 0;
    if (!compiles)
    {
        const char* text = lua_tostring(check, -1);
        message = text ? text : "";
    }
    lua_close(check);
    return compiles;
}

PScriptDeathHandler g_scriptDeathHandler;

void TellOfDeath(const CPLuaScript& script, const std::string& message)
{
    if (g_scriptDeathHandler)
        g_scriptDeathHandler(script, message);
}
} // namespace

void SetScriptDeathHandler(PScriptDeathHandler handler)
{
    g_scriptDeathHandler = std::move(handler);
}

void PostScriptError(const std::string& name, const std::string& message)
{
    if (!g_pErrorBoard)
        return;
    std::string_view text = message;
    const int32_t line = TakeMessagePlace(name, text);
    g_pErrorBoard->Post(ScriptPath(name), line, std::string(text));
}

CPLuaScript::CPLuaScript() = default;

CPLuaScript::~CPLuaScript()
{
    CloseState();
}

void CPLuaScript::CloseState()
{
    if (m_state)
        lua_close(m_state);
    m_state = nullptr;
    m_thread = nullptr;
}

bool CPLuaScript::Start()
{
    if (!CPTask::Start())
        return false;
    m_done = false;
    return true;
}

int32_t CPLuaScript::Load(const std::string& name)
{
    m_name = name;
    const std::string path = ScriptPath(name);
    LogMessage(kLogProgress, "\nНачинается анализ скрипта - %s ------------------\n"_cp1251, path.c_str());
    CPFileReader file(path);
    const PStatus status = file.Load();
    if (Failed(status))
    {
        LogMessage(kLogProgress, "Анализ скрипта завершен - %s ------------------\n"_cp1251, path.c_str());
        return status;
    }
    m_text.assign(file.GetText());
    CloseState();

    // The check pass: a throwaway state reports a text that doesn't compile without running anything.
    std::string message;
    if (!CheckCompiles(m_text, m_name, m_memoryLimit, message))
    {
        LogMessage(kLogError, "Ощибка\n%s - %s\n"_cp1251, m_name.c_str(), message.c_str());
        ReportToTerminal("script error: " + (message.empty() ? m_name : message));
    }

    if (!BuildAndLoadChunk(nullptr))
        return P_OK;
    LogMessage(kLogProgress, "Анализ скрипта завершен - %s ------------------\n"_cp1251, path.c_str());
    return status;
}

bool CPLuaScript::BuildAndLoadChunk(const std::string* restored)
{
    m_done = true;
    m_ended = false;
    m_loadFailed = false;
    m_diedOfError = false;
    m_loadError.clear();
    if (!BuildRunState() || (restored && lua_cpcall(m_state, SetRestoredStateProtected,
                                                    const_cast<std::string*>(restored)) != 0))
    {
        CloseState();
        LogMessage(kLogError, "\nОшибка!\n%s\n\n"_cp1251, m_name.c_str());
        return false;
    }
    if (LoadTextChunk(m_thread, m_text, m_name) != 0)
    {
        const char* message = lua_tostring(m_thread, -1);
        m_loadError = message ? message : "";
        m_loadFailed = true;
        PostScriptError(m_name, m_loadError);
        lua_settop(m_thread, 0);
        LogMessage(kLogError, "\nОшибка!\n%s\n\n"_cp1251, m_name.c_str());
        return false;
    }
    return true;
}

bool CPLuaScript::CallSaveState(std::string& saved)
{
    saved.clear();
    if (!m_state)
        return false;
    const int top = lua_gettop(m_state);
    lua_getglobal(m_state, "SaveState");
    if (!lua_isfunction(m_state, -1))
    {
        lua_settop(m_state, top);
        return false;
    }
    bool hasText = false;
    if (lua_pcall(m_state, 0, 1, 0) != 0)
    {
        const char* message = lua_tostring(m_state, -1);
        const std::string located =
            LocateMessage(std::string("SaveState failed: ") + (message ? message : "(no message)"));
        LogMessage(kLogError, "\nОшибка!\n%s\n"_cp1251, located.c_str());
        ReportToTerminal("script error: " + located);
    }
    else if (lua_type(m_state, -1) == LUA_TSTRING)
    {
        size_t length = 0;
        const char* text = lua_tolstring(m_state, -1, &length);
        saved.assign(text, length);
        hasText = true;
    }
    lua_settop(m_state, top);
    return hasText;
}

bool CPLuaScript::Reload(std::string& error)
{
    const std::string path = ScriptPath(m_name);
    CPFileReader file(path);
    if (Failed(file.Load()))
    {
        error = path + ": the file can't be read";
        return false;
    }
    std::string text(file.GetText());
    std::string message;
    if (!CheckCompiles(text, m_name, m_memoryLimit, message))
    {
        // Lua names the place "<name>:<line>:"; the file's game path reads better.
        const std::string prefix = m_name + ":";
        error = message.compare(0, prefix.size(), prefix) == 0 ? path + message.substr(m_name.size())
                                                                : path + ": " + message;
        return false;
    }

    std::string saved;
    const bool hasSaved = CallSaveState(saved);
    // The old state gives back what it holds, as at shut-down; the commands waiting for it are the new
    // state's.
    const bool wasRunning = m_running && !m_stopRequested;
    std::deque<PScriptCommand> waiting;
    waiting.swap(m_queue);
    const bool hadCurrent = m_hasCurrent;
    m_hasCurrent = false;
    if (m_thread && !m_ended && !m_loadFailed)
        ReleaseAll();
    m_queue.swap(waiting);
    m_hasCurrent = hadCurrent;

    CloseState();
    m_text = std::move(text);
    BuildAndLoadChunk(hasSaved ? &saved : nullptr);
    if (wasRunning)
    {
        // A last frame that failed asked the kernel to drop the task; the new chunk runs instead.
        m_stopRequested = false;
        m_running = true;
        m_done = false;
    }
    LogMessage(kLogProgress, "%s: read again\n", path.c_str());
    return true;
}

bool CPLuaScript::BuildRunState()
{
    m_budget = PMemoryBudget{.limit = m_memoryLimit};
    m_state = lua_newstate(BudgetAllocator, &m_budget);
    if (!m_state)
        return false;
    lua_atpanic(m_state, PanicHandler);
    PRunStateBuild build{this, nullptr};
    if (lua_cpcall(m_state, BuildRunStateProtected, &build) != 0 || !build.thread)
    {
        CloseState();
        return false;
    }
    m_thread = build.thread;
    lua_sethook(m_thread, StopSignalHook, LUA_MASKCOUNT, kStopCheckInstructions);
    return true;
}

void CPLuaScript::Update()
{
    if (m_done || !m_thread)
        return;
    if (m_ended)
    {
        // Lua 5.1 would start a finished coroutine over from whatever is on its stack; it is never resumed.
        LogRunError("cannot resume dead coroutine");
        return;
    }
    if (m_loadFailed)
    {
        m_ended = true;
        LogRunError(m_loadError);
        return;
    }

    const int status = lua_resume(m_thread, 0);
    if (status == LUA_YIELD && lua_gettop(m_thread) == 0 && StopSignalRaised())
    {
        // The stop hook handed the pass back in the middle of the script; it goes on from there if it is
        // resumed again (its last frame in the tear-down).
        return;
    }
    if (status == LUA_YIELD)
    {
        m_done = !(lua_gettop(m_thread) >= 1 && lua_isnumber(m_thread, 1) &&
                   IsUpdateValue(lua_tonumber(m_thread, 1)));
        // A yield that is not Update's finishes the script like a return, but it is a script's mistake
        // (a coroutine.yield meant for a coroutine of its own), so it is logged. The task stays in the
        // kernel, and a later start resumes the script after the yield.
        if (m_done)
        {
            const std::string message = LocateMessage("attempt to yield from the main chunk without Update");
            LogMessage(kLogError, "\nОшибка!\n%s\n"_cp1251, message.c_str());
            ReportToTerminal("script error: " + message);
            PostScriptError(m_name, message);
            m_diedOfError = true;
            TellOfDeath(*this, message);
        }
        lua_settop(m_thread, 0);
        return;
    }
    m_ended = true;
    m_done = true;
    if (status == LUA_ERRMEM && m_budget.refused)
    {
        lua_settop(m_thread, 0);
        LogRunError("not enough memory: the script went over its limit of " +
                    std::to_string(m_budget.limit >> 20) + " MB");
        // What the script built is garbage now, as far as its globals let go of it.
        lua_gc(m_state, LUA_GCCOLLECT, 0);
    }
    else if (status != 0)
        LogRunError(TakeErrorText());
    lua_settop(m_thread, 0);
}

std::string CPLuaScript::TakeErrorText()
{
    if (lua_gettop(m_thread) == 0)
        return "(error object is a nil value)";
    if (lua_isstring(m_thread, -1))
    {
        size_t length = 0;
        const char* message = lua_tolstring(m_thread, -1, &length);
        return std::string(message, length);
    }
    PErrorValueText request{m_thread,
                            "(error object is a " + std::string(luaL_typename(m_thread, -1)) + " value)"};
    const int top = lua_gettop(m_state);
    lua_cpcall(m_state, ErrorValueTextProtected, &request);
    lua_settop(m_state, top);
    return request.text;
}

std::string CPLuaScript::LocateMessage(const std::string& message) const
{
    // Lua starts the messages of errors raised at a place in this script with "<name>:<line>:".
    const std::string prefix = m_name + ":";
    if (message.compare(0, prefix.size(), prefix) == 0)
        return message;
    // Otherwise the innermost frame of this script's own chunk (the coroutine's stack is still whole after a
    // failed resume) gives the line.
    const std::string source = "=" + m_name;
    lua_Debug frame;
    for (int level = 0; m_thread && lua_getstack(m_thread, level, &frame); ++level)
        if (lua_getinfo(m_thread, "Sl", &frame) && frame.currentline > 0 && source == frame.source)
            return prefix + std::to_string(frame.currentline) + ": " + message;
    return prefix + " " + message;
}

void CPLuaScript::LogRunError(const std::string& message)
{
    const std::string located = LocateMessage(message);
    LogMessage(kLogError, "\nОшибка!\n%s\n"_cp1251, located.c_str());
    // A text that didn't compile was reported when it was read.
    if (!m_loadFailed)
    {
        ReportToTerminal("script error: " + located);
        PostScriptError(m_name, located);
    }
    m_diedOfError = true;
    m_ended = true;
    m_done = true;
    RequestStop();
    TellOfDeath(*this, located);
}

void CPLuaScript::PushCommand(PScriptCommand command)
{
    if (!m_running)
        return;
    if (m_queue.size() > kCommandWarningThreshold && LogEnabled())
    {
        LogMessage(kLogError, "Слишком много команд для скрипта - %s\n"_cp1251, m_name.c_str());
        for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it)
        {
            std::string record = it->name + " :";
            for (const std::string& param : it->params)
                record += param + ", ";
            LogMessage(kLogError, "%s\n", record.c_str());
        }
    }
    m_queue.push_back(std::move(command));
}

bool CPLuaScript::TakeNextCommand()
{
    if (m_queue.empty())
        return false;
    if (m_hasCurrent)
        m_queue.pop_front();
    m_hasCurrent = !m_queue.empty();
    return m_hasCurrent;
}

const PScriptCommand* CPLuaScript::GetCurrentCommand() const
{
    return m_hasCurrent ? &m_queue.front() : nullptr;
}

void CPLuaScript::ReleaseAll()
{
    const bool running = m_running;
    m_running = true;
    PushCommand(PScriptCommand{"release_all", {}});
    m_running = running;
    if (m_thread)
        Update();
}
