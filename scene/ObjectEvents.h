#pragma once
// How a render object reaches its script: finding the script a definition names, starting the script task
// when the object is activated, and the events "add_object", "delete_object" and "animation_end" with the
// object's address as their parameter. The script host installs the handlers; until it has, no script is
// found and starting and sending do nothing.

#include <cstdint>
#include <string>
#include <string_view>

class CPLuaScript;
class CPRenderObject;

struct PObjectScriptHandlers
{
    // The loaded script of that name; null for none. The script host owns its scripts for the whole game.
    CPLuaScript* (*findScript)(std::string_view name) = nullptr;
    // Gives `script` the priority and adds it to the kernel (a running script is refused and keeps its own).
    void (*startScript)(CPLuaScript* script, int32_t priority) = nullptr;
    // Queues `command` with one parameter text on `script` (dropped when the script isn't running).
    void (*sendCommand)(CPLuaScript* script, const char* command, const std::string& parameter) = nullptr;
    // Takes the counted reference a script holds on an activated object until the script's Release.
    void (*holdObject)(CPRenderObject* object) = nullptr;
};

// Replaces the handlers; a null entry does nothing.
void SetObjectScriptHandlers(const PObjectScriptHandlers& handlers);
const PObjectScriptHandlers& GetObjectScriptHandlers();

// The script named `name`; null for none and while no handler is installed.
CPLuaScript* FindObjectScript(std::string_view name);
// Starts `script` at `priority`; nothing when the script is null.
void StartObjectScript(CPLuaScript* script, int32_t priority);
// Sends `command` with the text form of `object`'s reference to `script`; nothing when the script is null.
void SendObjectEvent(CPLuaScript* script, const char* command, const CPRenderObject* object);
// Gives the object's script one counted reference on it (a plain AddRef until the script host is there).
void HoldObjectForScript(CPRenderObject* object);
