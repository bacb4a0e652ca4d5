#pragma once
// The launcher and settings dialogs, on GTK in a module loaded on first use (platform/DialogsModule.h).
// Texts here are UTF-8: dialogs are read by a person.

#include <functional>
#include <string>
#include <vector>

// The folders the dialogs module (platform/DialogsModule.h) is looked for in, in order; set before the first
// dialog. The game passes the program's own folder and where the module is installed.
void SetDialogsModuleDirs(std::vector<std::string> dirs);

// Loads the dialogs module and opens the connection to the display for dialogs. False when there is no
// display, or no module (which it reports on stderr).
bool InitDialogs();
// Whether the dialogs module is there and of this build (loading it the first time it is asked).
bool HasDialogsModule();

// Dialog results, as the launcher and settings dialogs answer them.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;
inline constexpr int kLauncherSettings = 1000;
inline constexpr int kLauncherStart = 1001;
inline constexpr int kLauncherExit = 1002;

// Shows the modal launcher ("Старт", "Настройки", "Выход") centred on the screen. "Настройки" calls
// `onSettings` and keeps the launcher open. Answers kLauncherStart, or kLauncherExit for "Выход" and the
// close request.
int ShowLauncherDialog(const std::function<void()>& onSettings);

// Shows the modal settings dialog, a child of the launcher when it is shown, with the video modes in a
// drop-down list (`selected` preselected) and the "windowed" check box (`windowed` on entry). Answers
// kDialogOk with the chosen entry in `chosen` (-1 when none is selected) and the box in `windowed`,
// kDialogCancel (also for Escape), or kLauncherExit for the close request.
int ShowSettingsDialog(const std::vector<std::string>& modes, int selected, int& chosen, bool& windowed);

// Shows a modal error message box with a Close button and waits for the player; does nothing without a
// display.
void ShowErrorMessage(const std::string& title, const std::string& text);
