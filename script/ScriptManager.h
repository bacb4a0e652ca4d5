#pragma once
// The registry of every script: created once at start-up, it reads the script list, owns the scripts, finds
// them by name and by category, and sends them commands. Destroying it is the scripts' shut-down: each one
// registered by name gets "release_all" and one last frame.

#include "core/RefObject.h"
#include "core/Reload.h"
#include "script/LuaScript.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

class CPScriptManager
{
public:
    static constexpr const char* kListPath = "Data\\Scripts\\list.dat";

    CPScriptManager();
    // Queues "release_all" on every script of the name table and gives each one last update, then releases
    // the scripts.
    ~CPScriptManager();
    CPScriptManager(const CPScriptManager&) = delete;
    CPScriptManager& operator=(const CPScriptManager&) = delete;

    // Reads the list and creates and loads every script it declares. False when the list can't be opened, or
    // when a script's file can't be opened: that line and the rest of the list are then skipped, the scripts
    // created before stay registered.
    bool LoadScriptList();

    // The script registered under `name` (compared exactly; names are stored lower-cased), or null.
    RefPtr<CPLuaScript> GetScript(std::string_view name) const;
    // The scripts of a category, in list order (empty for an unknown category).
    std::vector<CPLuaScript*> GetCategory(std::string_view category) const;

    // Queue a command on one script or on several. `paramText` is split at "," outside double quotes into
    // trimmed parameters (SplitCommandParams). A name, category or script that isn't there, and a script
    // that isn't running, get nothing.
    void SendCommandByName(std::string_view name, std::string_view command, std::string_view paramText);
    void SendCommandByCategory(std::string_view category, std::string_view command,
                               std::string_view paramText);
    void SendCommandByObject(CPLuaScript* script, std::string_view command, std::string_view paramText);

    // A changed file under Data\Scripts (the game path, letter case ignored): a listed script's own file
    // rebuilds that script (CPLuaScript::Reload), a module file rebuilds every listed script that required
    // it, in list-name order; the rebuilt scripts are appended to `rebuilt` when given (their kinds say
    // what must follow: a level restart, an interface's objects announced again). A script whose task had
    // died of an error runs again. The first text that doesn't compile is the error and nothing is
    // rebuilt. The script list itself is read at start-up only: used, with an error saying so.
    PReloadResult ReloadFile(const std::string& path, std::vector<CPLuaScript*>* rebuilt = nullptr);

private:
    // Ordered so that the shut-down visits scripts in a repeatable order.
    std::map<std::string, RefPtr<CPLuaScript>, std::less<>> m_names;
    std::map<std::string, std::vector<RefPtr<CPLuaScript>>, std::less<>> m_categories;
};

extern CPScriptManager* g_pScriptManager;
