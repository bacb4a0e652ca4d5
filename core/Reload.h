#pragma once
// Reading a changed file again while the game runs (korvane --watch). Each subsystem that owns loaded data
// answers `ReloadFile(path)` for the game path of a changed file ("Data\Textures\ship.tga": relative to the
// game directory, backslashes, the case as on the disk); it decides whether the file is one of its own.

#include "core/Strings.h"

#include <cstddef>
#include <string>
#include <string_view>

struct PReloadResult
{
    // The file is one this subsystem has loaded: it was read again, or tried.
    bool used = false;
    // Empty when the new version is in use; otherwise why it isn't, and the old version stays in use.
    std::string error;
};

// Whether two game paths name the same file as the engine's file lookup finds it: the letters A-Z in either
// case, and '/' taken for '\'.
inline bool IsSameGamePath(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const char x = a[i] == '/' ? '\\' : a[i];
        const char y = b[i] == '/' ? '\\' : b[i];
        if (AsciiLower(x) != AsciiLower(y))
            return false;
    }
    return true;
}
