/*
 * Keeps one copy of the installed handlers in file-local storage. Each call here reads that copy
 * when it runs, so handlers installed later take effect on the next call.
 */
#include "scene/ObjectEvents.h"

#include "core/ObjectReference.h"
#include "scene/RenderObject.h"

namespace
{
PObjectScriptHandlers g_objectScriptHandlers;
}

void SetObjectScriptHandlers(const PObjectScriptHandlers& handlers)
{
    // The whole set is replaced, so an entry left null in `handlers` clears one installed earlier.
    g_objectScriptHandlers = handlers;
}

const PObjectScriptHandlers& GetObjectScriptHandlers()
{
    return g_objectScriptHandlers;
}

CPLuaScript* FindObjectScript(std::string_view name)
{
    return g_objectScriptHandlers.findScript ? g_objectScriptHandlers.findScript(name) : nullptr;
}

void StartObjectScript(CPLuaScript* script, int32_t priority)
{
    if (script && g_objectScriptHandlers.startScript)
        g_objectScriptHandlers.startScript(script, priority);
}

void SendObjectEvent(CPLuaScript* script, const char* command, const CPRenderObject* object)
{
    if (script && g_objectScriptHandlers.sendCommand)
        g_objectScriptHandlers.sendCommand(script, command, FormatObjectReference(object));
}

void HoldObjectForScript(CPRenderObject* object)
{
    if (g_objectScriptHandlers.holdObject)
        g_objectScriptHandlers.holdObject(object);
    else
        object->AddRef();
}
