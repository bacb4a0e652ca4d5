#include "platform/Dialogs.h"

#include "platform/DialogsModule.h"

#include <dlfcn.h>
#include <unistd.h> // Required for: access()

#include <cstdio>
#include <utility>

namespace
{
std::vector<std::string> g_moduleDirs;

// The module's table, loaded on first use and kept for the life of the process (GTK can't be unloaded);
// null when no usable module was found, which is said once on stderr.
const PDialogsModule* Module()
{
    static const PDialogsModule* const module = []() -> const PDialogsModule*
    {
        std::string tried;
        for (const std::string& dir : g_moduleDirs)
        {
            const std::string path = dir + "/" + kDialogsModuleFile;
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
            {
                // A missing file is the usual case for all but one folder; anything else is worth saying.
                if (const char* why = dlerror(); why && access(path.c_str(), F_OK) == 0)
                    tried += std::string("\n  ") + why;
                continue;
            }
            using PEntry = const PDialogsModule* (*)();
            const auto entry = reinterpret_cast<PEntry>(dlsym(handle, kDialogsModuleEntry));
            const PDialogsModule* table = entry ? entry() : nullptr;
            if (table && table->version == kDialogsModuleVersion && table->size == sizeof(PDialogsModule))
                return table;
            tried += "\n  " + path + ": not a dialogs module of this build";
            dlclose(handle);
        }
        std::fprintf(stderr, "korvane: the dialogs module %s could not be loaded%s\n", kDialogsModuleFile,
                     tried.empty() ? " (not found beside the program nor where it is installed)"
                                   : tried.c_str());
        return nullptr;
    }();
    return module;
}
} // namespace

void SetDialogsModuleDirs(std::vector<std::string> dirs)
{
    g_moduleDirs = std::move(dirs);
}

bool HasDialogsModule()
{
    return Module() != nullptr;
}

bool InitDialogs()
{
    const PDialogsModule* module = Module();
    return module && module->init();
}

int ShowLauncherDialog(const std::function<void()>& onSettings)
{
    return InitDialogs() ? Module()->showLauncher(onSettings) : kLauncherExit;
}

int ShowSettingsDialog(const std::vector<std::string>& modes, int selected, int& chosen, bool& windowed)
{
    chosen = -1;
    return InitDialogs() ? Module()->showSettings(modes, selected, chosen, windowed) : kLauncherExit;
}

void ShowErrorMessage(const std::string& title, const std::string& text)
{
    if (InitDialogs())
        Module()->showError(title, text);
}
