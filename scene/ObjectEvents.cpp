#include "scene/ObjectEvents.h"

namespace
{
PObjectScriptHandlers g_objectScriptHandlers;
}

void SetObjectScriptHandlers(const PObjectScriptHandlers& handlers)
{
    g_objectScriptHandlers = handlers;
}

const PObjectScriptHandlers& GetObjectScriptHandlers()
{
    return g_objectScriptHandlers;
}

void StartObjectScript(CPLuaScript* script, int32_t priority)
{
    if (script && g_objectScriptHandlers.startScript)
        g_objectScriptHandlers.startScript(script, priority);
}

void SendObjectEvent(CPLuaScript* script, const char* command, const CPRenderObject* object)
{
    if (script && g_objectScriptHandlers.sendCommand)
        g_objectScriptHandlers.sendCommand(script, command, ObjectAddressText(object));
}

std::string ObjectAddressText(const void* object)
{
    return std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(object)));
}
