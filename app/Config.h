#pragma once
// The configuration: binds the settings of core/GameSettings.h to the names of "config.cfg", reads them at
// start-up and writes them back when the game ends. A new setting is one row of the table in Config.cpp.

#include "core/GameSettings.h"

#include <memory>
#include <string>

class CPSettingsRegistry;

// The configuration registry: binds every setting name to its variable and reads and writes "config.cfg".
class CPConfig
{
public:
    static constexpr const char* kPath = "config.cfg";

    // Sets the defaults and registers every setting of the table, in table order.
    CPConfig();
    ~CPConfig();
    CPConfig(const CPConfig&) = delete;
    CPConfig& operator=(const CPConfig&) = delete;

    // Applies the lines of the file; a missing file leaves the defaults. Names it doesn't know are ignored.
    void Load(const std::string& path = kPath);
    // Writes the file from the current values (FormatConfig). The old file stays whole if the write fails.
    bool Write(const std::string& path = kPath) const;
    // Releases the program-wide references to the bindings (the registry keeps its own until destroyed).
    void ReleaseBindings();
    CPSettingsRegistry& GetRegistry() { return *m_registry; }

private:
    std::unique_ptr<CPSettingsRegistry> m_registry;
};

extern CPConfig* g_pConfig;

// The text Write puts in the file for the current values.
std::string FormatConfig();
