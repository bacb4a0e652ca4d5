#pragma once
// The dialogs module, korvane-dialogs.so: the launcher's GTK dialogs, loaded by platform/Dialogs.cpp only
// when a dialog is wanted, so a start without one (--start, --headless) doesn't pay for linking GTK. Its one
// exported function answers this table; the game and the module are built together, and the version and the
// table's size guard against a module left over from another build.

#include "platform/Dialogs.h"

#include <cstddef>

inline constexpr int kDialogsModuleVersion = 1;
inline constexpr char kDialogsModuleFile[] = "korvane-dialogs.so";
inline constexpr char kDialogsModuleEntry[] = "KorvaneDialogsModule";

struct PDialogsModule
{
    int version;
    size_t size;
    bool (*init)();
    int (*showLauncher)(const std::function<void()>& onSettings);
    int (*showSettings)(const std::vector<std::string>& modes, int selected, int& chosen, bool& windowed);
    void (*showError)(const std::string& title, const std::string& text);
};

extern "C" const PDialogsModule* KorvaneDialogsModule();
