/*
 * Finds the game directory among a fixed order of candidate folders. It then works out, from the
 * chosen source and the player's write access, whether the player's files go to the XDG folders,
 * and keeps the result in one file-wide PGamePaths. ChooseGameDir records every folder it looks
 * at, so NoGameDataMessage and ReportGamePaths can name them. MakeGamePaths turns that choice into
 * paths, whose read and write getters pick either the XDG file or the game directory's relative
 * one. SetGamePaths copies the result into the shared value that GetGamePaths hands out; before
 * that call GetGamePaths answers a default PGamePaths with no separate files.
 */
#include "app/GamePaths.h"

#include "app/Config.h"   // Required for: CPConfig::kPath
#include "app/Progress.h" // Required for: CPGameProgress::kPath
#include "core/Log.h"
#include "files/DiskPath.h" // Required for: ResolveDiskPath(), IsDiskFile(), IsDiskFolder()
#include "Input/NInput.h"   // Required for: CNInput::kActionsPath

#include <pwd.h> // Required for: getpwuid()
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// The build defines where `cmake --install` puts the game data: as an absolute folder and relative to the
// folder the program is installed in (so that an installation moved to another prefix still finds it).
#ifndef KORVANE_INSTALL_DATA_DIR
#define KORVANE_INSTALL_DATA_DIR "/usr/local/share/korvane"
#endif
#ifndef KORVANE_INSTALL_DATA_FROM_BIN
#define KORVANE_INSTALL_DATA_FROM_BIN "../share/korvane"
#endif
// Likewise for the folder of the program's modules (the dialogs).
#ifndef KORVANE_INSTALL_MODULE_DIR
#define KORVANE_INSTALL_MODULE_DIR "/usr/local/lib/korvane"
#endif
#ifndef KORVANE_INSTALL_MODULE_FROM_BIN
#define KORVANE_INSTALL_MODULE_FROM_BIN "../lib/korvane"
#endif

namespace
{
// The paths of this run. It is default-constructed, so separateUserFiles is false and every getter
// answers the game directory's relative paths until SetGamePaths replaces it.
PGamePaths g_gamePaths;

bool IsAbsolute(const char* path)
{
    return path && path[0] == '/';
}

// `path` without the '/' it ends with (but "/" stays).
std::string WithoutTrailingSlash(std::string path)
{
    // Only trailing slashes go, and the size check keeps a path made only of slashes as "/":
    // "a/b//" becomes "a/b" and "///" becomes "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The player's own file when it exists, else the shipped one of the game directory.
std::string OwnOrShipped(bool separate, const std::string& own, const char* shipped)
{
    // Without separate files the shipped relative path is always answered, and the player's own
    // path is not checked on disk at all.
    return separate && IsDiskFile(own) ? own : shipped;
}
} // namespace

bool HasGameData(const std::string& dir)
{
    // The slash is put back after trimming, so "dir/" and "dir" both give "dir/korvane.dat".
    const std::string prefix = WithoutTrailingSlash(dir) + "/";
    return IsDiskFile(ResolveDiskPath(prefix + "korvane.dat")) ||
           IsDiskFolder(ResolveDiskPath(prefix + "Data"));
}

PDataChoice ChooseGameDir(const PDataSearch& search)
{
    PDataChoice choice;
    // Looks at one folder. Empty names are skipped, and so is anything after a folder with data
    // has been found. A folder already looked at is not looked at again, so a folder reached as
    // both the current and the program directory appears once in `looked`, under the first source.
    const auto consider = [&](const std::string& dir, PDataSource source)
    {
        if (dir.empty() || choice.source != PDataSource::None)
            return;
        for (const PDataPlace& place : choice.looked)
            if (place.dir == dir)
                return;
        choice.looked.push_back({dir, source});
        if (HasGameData(dir))
        {
            choice.source = source;
            choice.dir = dir;
        }
    };
    // A folder named with --data is the only candidate: when it lacks data, source stays None
    // rather than falling back to the other places.
    if (!search.option.empty())
    {
        consider(search.option, PDataSource::Option);
        return choice;
    }
    consider(search.currentDir, PDataSource::CurrentDir);
    consider(search.programDir, PDataSource::ProgramDir);
    for (const std::string& dir : search.installedDirs)
        consider(dir, PDataSource::Installed);
    return choice;
}

const char* DescribeDataSource(PDataSource source)
{
    switch (source)
    {
    case PDataSource::Option:
        return "named with --data";
    case PDataSource::CurrentDir:
        return "the current directory";
    case PDataSource::ProgramDir:
        return "the program's folder";
    case PDataSource::Installed:
        return "the installed game data";
    case PDataSource::None:
        break;
    }
    return "nowhere";
}

std::string NoGameDataMessage(const PDataChoice& choice)
{
    std::string message = "No game data was found in ";
    for (size_t n = 0; n < choice.looked.size(); ++n)
    {
        // Joins the places as "A (...), in B (...) or in C (...)": the last one gets " or in " and
        // the ones between get ", in ".
        if (n > 0)
            message += n + 1 == choice.looked.size() ? " or in " : ", in ";
        message += choice.looked[n].dir + " (" + DescribeDataSource(choice.looked[n].source) + ")";
    }
    message += ": a game directory holds korvane.dat or a Data folder. Run the game from its directory or "
               "name it with --data DIR.";
    return message;
}

std::string ResolveXdgDir(const char* value, const char* home, const char* fallback)
{
    // A relative or null value falls through to home. Home "/" gives "/.config" rather than
    // "//.config", and "/home/u/" gives "/home/u/.config".
    if (IsAbsolute(value))
        return WithoutTrailingSlash(value);
    if (IsAbsolute(home))
        return WithoutTrailingSlash(home) + (WithoutTrailingSlash(home) == "/" ? "" : "/") + fallback;
    return "";
}

const char* HomeDir()
{
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, so the password database entry of the real user id is used
    // instead.
    if (home && home[0])
        return home;
    const passwd* entry = getpwuid(getuid());
    return entry ? entry->pw_dir : nullptr;
}

std::string XdgConfigHome()
{
    return ResolveXdgDir(std::getenv("XDG_CONFIG_HOME"), HomeDir(), ".config");
}

std::string XdgDataHome()
{
    return ResolveXdgDir(std::getenv("XDG_DATA_HOME"), HomeDir(), ".local/share");
}

std::string PGamePaths::ConfigWritePath() const
{
    return separateUserFiles ? configDir + "/config.cfg" : CPConfig::kPath;
}

std::string PGamePaths::ConfigReadPath() const
{
    // Reads the player's own config.cfg once it exists, else the shipped one, so a first run with
    // separate files starts from the game directory's defaults.
    return OwnOrShipped(separateUserFiles, ConfigWritePath(), CPConfig::kPath);
}

std::string PGamePaths::ActionsReadPath() const
{
    return OwnOrShipped(separateUserFiles, configDir + "/Actions.cfg", CNInput::kActionsPath);
}

std::string PGamePaths::ActionsWritePath() const
{
    return separateUserFiles ? configDir + "/Actions.cfg" : CNInput::kActionsPath;
}

std::string PGamePaths::ProgressWritePath() const
{
    return separateUserFiles ? saveDir + "/Data/game.dat" : CPGameProgress::kPath;
}

std::string PGamePaths::ProgressReadPath() const
{
    return OwnOrShipped(separateUserFiles, ProgressWritePath(), CPGameProgress::kPath);
}

std::vector<std::string> PGamePaths::WrittenFiles() const
{
    // The order is config, actions, progress. Each entry is the write path, so with separate files
    // these are the XDG paths.
    return {ConfigWritePath(), ActionsWritePath(), ProgressWritePath()};
}

PGamePaths MakeGamePaths(const PDataChoice& choice, bool writable, const std::string& configHome,
                         const std::string& dataHome)
{
    PGamePaths paths;
    paths.source = choice.source;
    paths.dataDir = choice.dir;
    // Installed data is shared by every player of the machine, even when this one could write there; a folder
    // beside the program is the player's own unless they can't write it. A folder the player chose keeps
    // everything in itself.
    paths.separateUserFiles =
        !configHome.empty() && !dataHome.empty() &&
        (choice.source == PDataSource::Installed || (choice.source == PDataSource::ProgramDir && !writable));
    if (paths.separateUserFiles)
    {
        paths.configDir = configHome + "/korvane";
        paths.saveDir = dataHome + "/korvane";
    }
    return paths;
}

bool IsWritableDir(const std::string& dir)
{
    const std::string prefix = WithoutTrailingSlash(dir);
    // Both write and search access are needed to create and replace files in the folder.
    if (access(prefix.c_str(), W_OK | X_OK) != 0)
        return false;
    const std::string data = ResolveDiskPath(prefix + "/Data");
    // A missing Data folder is no obstacle, but an existing one must be writable too, because
    // Data/game.dat is written there.
    return !IsDiskFolder(data) || access(data.c_str(), W_OK | X_OK) == 0;
}

std::string ProgramDir()
{
    char buffer[4096];
    // One byte is held back and the length from readlink is used, since readlink does not end the
    // text with a null. A failed or empty result gives an empty folder.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return "";
    const std::string exe(buffer, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    // An executable right under the root, such as "/korvane", gives "/"; otherwise the result is
    // everything before the last slash.
    return slash == std::string::npos ? "" : slash == 0 ? "/" : exe.substr(0, slash);
}

namespace
{
// An installed folder: `fromBin` beside the program's folder made plain ("bin/../share/korvane" becomes
// "share/korvane", so messages and the log name the folder itself), then `absolute`, the folder the build
// installs to.
std::vector<std::string> InstalledDirs(const std::string& programDir, std::string fromBin,
                                       const std::string& absolute)
{
    std::vector<std::string> dirs;
    if (!programDir.empty())
    {
        std::string dir = programDir;
        // Each leading "../" climbs one folder: programDir "/opt/k/bin" with "../share/korvane"
        // gives "/opt/k/share/korvane". Climbing stops at "/", and any "../" still left stays in
        // the path.
        while (fromBin.starts_with("../") && dir.size() > 1)
        {
            const size_t slash = dir.rfind('/');
            dir = slash == 0 ? "/" : dir.substr(0, slash);
            fromBin.erase(0, 3);
        }
        dirs.push_back(WithoutTrailingSlash(dir) + (dir == "/" ? "" : "/") + fromBin);
    }
    // The built-in folder is added unless it is the same text as the folder found beside the
    // program, so a program installed at its configured prefix is looked at once.
    if (dirs.empty() || dirs.front() != absolute)
        dirs.push_back(absolute);
    return dirs;
}
} // namespace

std::vector<std::string> InstalledDataDirs(const std::string& programDir)
{
    return InstalledDirs(programDir, KORVANE_INSTALL_DATA_FROM_BIN, KORVANE_INSTALL_DATA_DIR);
}

std::vector<std::string> ModuleDirs(const std::string& programDir)
{
    std::vector<std::string> dirs =
        InstalledDirs(programDir, KORVANE_INSTALL_MODULE_FROM_BIN, KORVANE_INSTALL_MODULE_DIR);
    // The program's own folder comes first, so modules beside the executable are found before
    // installed ones.
    if (!programDir.empty())
        dirs.insert(dirs.begin(), programDir);
    return dirs;
}

void ReportGamePaths(const PGamePaths& paths, const PDataChoice& choice, bool writable)
{
    std::string passed;
    // Every place looked at but not chosen is listed after the choice, as "; no game data in A
    // (...), B (...)".
    for (const PDataPlace& place : choice.looked)
        if (place.dir != choice.dir)
            passed += (passed.empty() ? "; no game data in " : ", ") + place.dir + " (" +
                      DescribeDataSource(place.source) + ")";
    LogMessage(kLogFormat, "Game data: %s (%s)%s\n", choice.dir.c_str(), DescribeDataSource(choice.source),
               passed.c_str());
    if (paths.separateUserFiles)
        LogMessage(kLogFormat, "The player's files: %s (config.cfg, Actions.cfg) and %s (Data/game.dat)\n",
                   paths.configDir.c_str(), paths.saveDir.c_str());
    else
        LogMessage(kLogFormat, "The player's files: in the game directory %s\n", choice.dir.c_str());
    // Only when the files stay in the game directory does its read-only state matter; with
    // separate files the XDG folders are used instead.
    if (!paths.separateUserFiles && !writable)
        std::fprintf(stderr,
                     "korvane: the game directory %s is read-only: settings and progress are not saved\n",
                     choice.dir.c_str());
}

void SetGamePaths(const PGamePaths& paths)
{
    g_gamePaths = paths;
}

const PGamePaths& GetGamePaths()
{
    return g_gamePaths;
}
