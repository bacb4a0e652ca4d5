/*
 * Implements the script registry. The constructor makes itself the global manager and installs the
 * handlers through which render objects find, start, message and hold scripts. LoadScriptList
 * fills the name and category maps, the Send* methods queue commands, and ReloadFile rebuilds
 * scripts whose own file or required module changed. Both maps hold counted references to the same
 * CPLuaScript objects, so a script lives while either map lists it. Only one manager may exist at
 * a time, which the constructor asserts.
 */
#include "script/ScriptManager.h"

#include "core/Kernel.h"
#include "core/Strings.h"
#include "core/Log.h"
#include "files/FileReader.h"
#include "scene/ObjectEvents.h"
#include "scene/RenderObject.h"
#include "script/ScriptFunctions.h"
#include "script/ScriptList.h"
#include "script/ScriptModules.h"

#include <cassert>

CPScriptManager* g_pScriptManager = nullptr;

namespace
{
// How render objects reach their scripts (activation, events, the reference a script holds).
void StartScriptOfObject(CPLuaScript* script, int32_t priority)
{
    // A script that already runs (it serves another object) is refused by the kernel and keeps its priority.
    if (!g_pKernel || script->IsRunning())
        return;
    // The priority is set before the kernel receives the task.
    script->SetPriority(priority);
    g_pKernel->AddTask(RefPtr<CPTask>(script));
}

void SendToScriptOfObject(CPLuaScript* script, const char* command, const std::string& parameter)
{
    if (g_pScriptManager)
        g_pScriptManager->SendCommandByObject(script, command, parameter);
}

void HoldObjectForScripts(CPRenderObject* object)
{
    // The result is ignored: an object that can't be taken is simply not held.
    TakeScriptReference(object);
}

CPLuaScript* FindScriptOfObject(std::string_view name)
{
    // The raw pointer outlives the temporary RefPtr because m_names still holds a reference to the
    // script.
    return g_pScriptManager ? g_pScriptManager->GetScript(name).Get() : nullptr;
}
} // namespace

CPScriptManager::CPScriptManager()
{
    assert(!g_pScriptManager);
    g_pScriptManager = this;
    // Counts left from an earlier manager are dropped before any script can take references.
    ForgetScriptReferences();
    PObjectScriptHandlers handlers;
    handlers.findScript = FindScriptOfObject;
    handlers.startScript = StartScriptOfObject;
    handlers.sendCommand = SendToScriptOfObject;
    handlers.holdObject = HoldObjectForScripts;
    // The handlers are installed after g_pScriptManager is set, so handlers that use it find this
    // manager.
    SetObjectScriptHandlers(handlers);
}

CPScriptManager::~CPScriptManager()
{
    // ReleaseAll runs over a snapshot whose references keep each script alive, instead of
    // iterating m_names directly.
    std::vector<RefPtr<CPLuaScript>> scripts;
    for (const auto& [name, script] : m_names)
        scripts.push_back(script);
    for (const RefPtr<CPLuaScript>& script : scripts)
        script->ReleaseAll();
    m_names.clear();
    m_categories.clear();
    // Counts the scripts held are forgotten here without Release.
    ForgetScriptReferences();
    if (g_pScriptManager == this)
        g_pScriptManager = nullptr;
    // The handlers are cleared last, once no manager is published.
    SetObjectScriptHandlers({});
}

bool CPScriptManager::LoadScriptList()
{
    CPFileReader list(kListPath);
    if (Failed(list.Load()))
        return false;
    for (const PScriptDeclaration& declaration : ParseScriptList(list.GetText()))
    {
        // An unknown kind is only logged, and the script is still created with kind 0.
        if (declaration.kind == 0)
            LogMessage(kLogFormat, "%s, line %d: the kind \"%s\" is none of t_level, t_interface, t_system\n",
                       kListPath, static_cast<int>(declaration.line), declaration.kindText.c_str());
        RefPtr<CPLuaScript> script = MakeRef<CPLuaScript>();
        script->SetKind(declaration.kind);
        // A negative result stops the whole list, while scripts registered on earlier lines stay.
        if (script->Load(declaration.name) < 0)
        {
            LogMessage(kLogError,
                       "%s, line %d: the script %s can't be read; the rest of the list is not read\n",
                       kListPath, static_cast<int>(declaration.line), ScriptPath(declaration.name).c_str());
            return false;
        }
        // A repeated name replaces the earlier script in m_names, but the earlier one stays in the
        // categories it joined.
        m_names[declaration.name] = script;
        for (const std::string& category : declaration.categories)
            m_categories[category].push_back(script);
    }
    return true;
}

RefPtr<CPLuaScript> CPScriptManager::GetScript(std::string_view name) const
{
    const auto it = m_names.find(name);
    return it == m_names.end() ? nullptr : it->second;
}

std::vector<CPLuaScript*> CPScriptManager::GetCategory(std::string_view category) const
{
    std::vector<CPLuaScript*> scripts;
    const auto it = m_categories.find(category);
    if (it != m_categories.end())
        for (const RefPtr<CPLuaScript>& script : it->second)
            scripts.push_back(script.Get());
    return scripts;
}

void CPScriptManager::SendCommandByName(std::string_view name, std::string_view command,
                                        std::string_view paramText)
{
    const auto it = m_names.find(name);
    if (it != m_names.end())
        it->second->PushCommand(MakeScriptCommand(command, paramText));
}

void CPScriptManager::SendCommandByCategory(std::string_view category, std::string_view command,
                                            std::string_view paramText)
{
    const auto it = m_categories.find(category);
    if (it == m_categories.end())
        return;
    // The command is built once and copied to each script of the category, in list order.
    const PScriptCommand built = MakeScriptCommand(command, paramText);
    for (const RefPtr<CPLuaScript>& script : it->second)
        script->PushCommand(built);
}

void CPScriptManager::SendCommandByObject(CPLuaScript* script, std::string_view command,
                                          std::string_view paramText)
{
    if (script)
        script->PushCommand(MakeScriptCommand(command, paramText));
}

PReloadResult CPScriptManager::ReloadFile(const std::string& path, std::vector<CPLuaScript*>* rebuilt)
{
    PReloadResult result;
    // The comparison ignores ASCII case, so "data\scripts\LIST.DAT" matches too.
    if (AsciiEqualsIgnoreCase(path, kListPath))
    {
        result.used = true;
        result.error = "the script list is read at start-up: restart the game to use the new list";
        return result;
    }
    const std::string key = ModuleKeyOfPath(path);
    // An empty key means the path is no script file, and the result stays unused.
    if (key.empty())
        return result;

    // A listed script's name is its key (names are lower-cased, and a name with a folder keeps its '/').
    std::vector<RefPtr<CPLuaScript>> scripts;
    for (const auto& [name, script] : m_names)
        if (name == key || HasRequired(script->GetState(), key))
            scripts.push_back(script);
    if (scripts.empty())
        return result;
    result.used = true;

    // A module is checked once for all its users; a script's own text is checked by its reload.
    if (!m_names.contains(key) && !CheckModuleCompiles(key, result.error))
        return result;
    for (const RefPtr<CPLuaScript>& script : scripts)
    {
        // Whether the task had died is taken before Reload. Only such scripts are added to the
        // kernel again, so a running task isn't added twice.
        const bool died = script->DiedOfError() && !script->IsRunning();
        std::string error;
        if (!script->Reload(error))
        {
            // Only the first error is kept, and the remaining scripts are still reloaded.
            if (result.error.empty())
                result.error = error;
            continue;
        }
        if (died && g_pKernel)
            g_pKernel->AddTask(RefPtr<CPTask>(script));
        if (rebuilt)
            rebuilt->push_back(script.Get());
    }
    return result;
}
