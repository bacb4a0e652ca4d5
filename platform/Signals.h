#pragma once
// SIGTERM and SIGINT during play: the first one asks the game to end (core/StopSignal), the second one, for a
// game that did not end, ends the process at once as the default action would.

// Installs the handlers. Called when the game loop starts; before that the default actions apply.
void InstallStopSignalHandlers();
// Puts the default actions back.
void RestoreStopSignalHandlers();
