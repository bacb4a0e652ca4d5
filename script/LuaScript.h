#pragma once
// A Lua script as a kernel task. Each script has a Lua state of its own; its main chunk runs as a coroutine
// that the task resumes once per kernel pass, and the script hands the pass back by calling the global
// `Update` (which yields 7). Other code talks to a script by queueing commands on it; the script reads its
// queue with SetNextCommand, GetCurrentCommand and GetCurrentParams at its own pace.

#include "core/Task.h"
#include "script/ScriptCommand.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

struct lua_State;

// Shows a script's error on the error board, when there is one: file "Data\Scripts\<name>.lua", the line
// from Lua's "<name>:<line>:" in front of `message` (0 without one), the message without that place.
void PostScriptError(const std::string& name, const std::string& message);

class CPLuaScript;
// Hears of every script that stops on an error (of compiling or of running), with the message as logged. One
// for the program; an empty function for none.
using PScriptDeathHandler = std::function<void(const CPLuaScript& script, const std::string& message)>;
void SetScriptDeathHandler(PScriptDeathHandler handler);

class CPLuaScript : public CPTask
{
public:
    // Past this many waiting commands every new command logs a warning and the queue; none is dropped.
    static constexpr size_t kCommandWarningThreshold = 100;

    // A script's Lua state may hold this much memory; past it an allocation fails as "not enough memory".
    static constexpr size_t kMemoryLimit = size_t{256} << 20;

    // What the allocator of a script's state counts.
    struct PMemoryBudget
    {
        size_t used = 0;
        size_t limit = kMemoryLimit;
        // An allocation was refused for the limit (not because the system had no memory).
        bool refused = false;
    };

    CPLuaScript();
    ~CPLuaScript() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    // "CPLuaScript-<name>".
    std::string GetClassName() const override { return "CPLuaScript-" + m_name; }
    // Answers false when running already; otherwise clears the done and stop flags and starts the task. A
    // started script resumes its coroutine where it was; it never restarts its text.
    bool Start() override;
    // Resumes the coroutine once, unless the script is done. An error, and a yield other than Update's, ends
    // the script with an error record in the log.
    void Update() override;
    // 1 level, 2 interface, 3 system, 0 when the list gave no known kind.
    int32_t GetKind() const override { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }

    // Reads "Data\Scripts\<name>.lua", checks that it compiles, builds the run state and loads the text as
    // the coroutine's chunk. Negative when the file can't be opened; 0 otherwise, also when the text does
    // not compile (the error is logged and the script's first update fails).
    int32_t Load(const std::string& name);
    const std::string& GetName() const { return m_name; }

    // Reads the script's file again and, when the new text compiles, rebuilds the run state in place: the
    // old state hears "release_all" and gets one last frame (as at shut-down) after its global `SaveState`,
    // when it has one, was called; the text SaveState returns is the new state's global `RESTORED_STATE`
    // (nil otherwise). Registrations, categories, priority and queued commands stay; a running task runs the
    // new chunk from its start on its next update, one not running stays loaded. False when the file can't
    // be read or doesn't compile: the old state goes on untouched and `error` says why in one line
    // ("Data\Scripts\<name>.lua:<line>: <message>").
    bool Reload(std::string& error);

    // Queues a command, unless the task is not running (then the command is dropped).
    void PushCommand(PScriptCommand command);
    // Drops the current command and makes the oldest waiting one current. False (no current command) when
    // none is left.
    bool TakeNextCommand();
    // The current command, or null. Valid until the next TakeNextCommand.
    const PScriptCommand* GetCurrentCommand() const;
    size_t GetQueueSize() const { return m_queue.size(); }

    // True when the coroutine has finished or failed, or has not been started: updates do nothing.
    bool IsDone() const { return m_done; }
    // Whether the script stopped on an error (of compiling or of running).
    bool DiedOfError() const { return m_diedOfError; }
    // Whether a coroutine exists (the script was loaded).
    bool HasCoroutine() const { return m_thread != nullptr; }
    // The run state, for inspection (null before Load).
    lua_State* GetState() const { return m_state; }
    // The memory the run state holds now, in bytes.
    size_t GetMemoryUsed() const { return m_budget.used; }
    // The limit for the states built by later loads (kMemoryLimit unless set).
    void SetMemoryLimit(size_t bytes) { m_memoryLimit = bytes; }
    size_t GetMemoryLimit() const { return m_memoryLimit; }

    // The shut-down step: queues "release_all" even when the task is not running, then gives a script
    // suspended in Update one last frame.
    void ReleaseAll();

private:
    void CloseState();
    // Calls the global SaveState of the run state (protected); its text result, or empty with `saved` false.
    bool CallSaveState(std::string& saved);
    // Builds the run state for m_text, with RESTORED_STATE set to `restored` when given, and loads the
    // chunk, with the flags of a fresh load. False (logged) when the state can't be built or the text
    // doesn't compile: the script's first update then fails.
    bool BuildAndLoadChunk(const std::string* restored);
    bool BuildRunState();
    // Lua's message with "<name>:<line>: " in front when Lua gave it no place in this script.
    std::string LocateMessage(const std::string& message) const;
    // Logs a failed resume and ends the script: it is done and its task is asked to stop.
    void LogRunError(const std::string& message);
    // The text of the error value a failed resume left on top of the coroutine (the value may be taken off
    // the stack): a text or number as it is, another value through its __tostring when that answers a text,
    // else "(error object is a <type> value)".
    std::string TakeErrorText();

    std::string m_name;
    int32_t m_kind = 0;
    std::string m_text;
    size_t m_memoryLimit = kMemoryLimit;
    PMemoryBudget m_budget;
    lua_State* m_state = nullptr;
    lua_State* m_thread = nullptr;
    // Lua's compile message when the text did not load; the coroutine then has no chunk.
    std::string m_loadError;
    bool m_loadFailed = false;
    bool m_diedOfError = false;
    bool m_done = true;
    // The coroutine returned or failed: it must never be resumed again.
    bool m_ended = false;
    std::deque<PScriptCommand> m_queue;
    bool m_hasCurrent = false;
};
