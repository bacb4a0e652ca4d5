#pragma once
// Reading a changed file again while the game runs (korvane --watch). Each subsystem that owns loaded data
// answers `ReloadFile(path)` for the game path of a changed file ("Data\Textures\ship.tga": relative to the
// game directory, backslashes, the case as on the disk); it decides whether the file is one of its own.

#include <string>

struct PReloadResult
{
    // The file is one this subsystem has loaded: it was read again, or tried.
    bool used = false;
    // Empty when the new version is in use; otherwise why it isn't, and the old version stays in use.
    std::string error;
};
