#pragma once
// The main window's procedure: what the game does when its window is closed, minimised, restored, focused.

#include "core/WindowMessage.h"

// Answers one window message, as the kernel dispatches it.
void MainWindowProcedure(const PWindowMessage& message);
// Forgets what the window system said about the window: the next one starts shown and focused.
void ResetMainWindowState();
