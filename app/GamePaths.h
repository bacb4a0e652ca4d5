#pragma once
// Where the game's data comes from and where the player's own files go.
//
// The game directory is the first of: the folder named with --data; the current directory; the program's own
// folder; the installed game data (share/korvane beside the program's bin/, then the folder the build was
// configured to install to). A folder counts when it holds korvane.dat or a Data folder.
//
// A game directory named with --data, found in the current directory or found beside the program and
// writable keeps the player's files (config.cfg, Actions.cfg, Data/game.dat) in itself. The installed data,
// or a folder beside the program that the player can't write, is shared: then the player's files live in
// $XDG_CONFIG_HOME/korvane (config.cfg, Actions.cfg) and $XDG_DATA_HOME/korvane (Data/game.dat), and the
// files shipped in the game directory are the defaults until the player has their own.

#include "files/FileWriter.h" // Required for: PrepareWrite()

#include <string>
#include <vector>

enum class PDataSource
{
    None,       // no game data was found
    Option,     // --data DIR
    CurrentDir, // the current directory
    ProgramDir, // the folder of the executable
    Installed,  // the installed game data
};

// The places to look for game data, in order; empty strings are skipped.
struct PDataSearch
{
    std::string option;                     // the folder of --data, or empty
    std::string currentDir;                 // absolute
    std::string programDir;                 // absolute, or empty when unknown
    std::vector<std::string> installedDirs; // absolute
};

// One place looked at, for the message when nothing was found.
struct PDataPlace
{
    std::string dir;
    PDataSource source;
};

struct PDataChoice
{
    PDataSource source = PDataSource::None;
    std::string dir;                // the chosen game directory, or empty
    std::vector<PDataPlace> looked; // every place looked at, in order, the chosen one last
};

// Whether `dir` holds korvane.dat (a file) or a Data folder, matching the names without letter case.
bool HasGameData(const std::string& dir);

// The first place of `search` that holds game data. With --data only that folder counts.
PDataChoice ChooseGameDir(const PDataSearch& search);

// The words that name a source in messages and in the log ("named with --data", ...).
const char* DescribeDataSource(PDataSource source);

// The message for a search that found nothing: every place looked at and what a game directory holds.
std::string NoGameDataMessage(const PDataChoice& choice);

// An XDG base directory: `value` (the variable's value, may be null) when it is an absolute path, else
// `home` + "/" + `fallback` (".config", ".local/share") when `home` is absolute, else empty. A relative
// value is ignored, as the XDG base directory rules ask.
std::string ResolveXdgDir(const char* value, const char* home, const char* fallback);

// $HOME, or the home folder of the password database when HOME is unset or empty; null when neither is known.
const char* HomeDir();

// $XDG_CONFIG_HOME and $XDG_DATA_HOME of this process (HOME from the password database when unset).
std::string XdgConfigHome();
std::string XdgDataHome();

// The paths the game reads and writes the player's files at. Relative paths are in the game directory.
struct PGamePaths
{
    PDataSource source = PDataSource::None;
    std::string dataDir;
    // The player's files live in the XDG folders below instead of the game directory.
    bool separateUserFiles = false;
    std::string configDir; // $XDG_CONFIG_HOME/korvane
    std::string saveDir;   // $XDG_DATA_HOME/korvane

    // Where config.cfg is written, and read from: the player's own file, else the shipped default.
    std::string ConfigWritePath() const;
    std::string ConfigReadPath() const;
    // The player's own Actions.cfg when there is one, else the shipped one; a rebinding writes the
    // player's own.
    std::string ActionsReadPath() const;
    std::string ActionsWritePath() const;
    // Data/game.dat, written and read.
    std::string ProgressWritePath() const;
    std::string ProgressReadPath() const;
    // The files the game writes, for the removal of temporaries a killed save left.
    std::vector<std::string> WrittenFiles() const;
};

// The game paths for a chosen game directory. `writable` tells whether the player can write there;
// `configHome` and `dataHome` are the XDG base directories. When either is unknown (no home folder), the
// player's files stay in the game directory.
PGamePaths MakeGamePaths(const PDataChoice& choice, bool writable, const std::string& configHome,
                         const std::string& dataHome);

// Whether the process may create and replace files in `dir` (and in its Data folder when there is one).
bool IsWritableDir(const std::string& dir);


// The folder of the running executable, or empty when it can't be told.
std::string ProgramDir();

// The installed game data: share/korvane beside the program's bin/, then the folder the build installs to.
std::vector<std::string> InstalledDataDirs(const std::string& programDir);

// Where the program's modules are looked for: the program's own folder (a build tree), then lib/korvane beside
// the program's bin/, then the folder the build installs them to.
std::vector<std::string> ModuleDirs(const std::string& programDir);

// Says in the log (channel 1) which game directory was chosen and why, and where the player's files go; when
// they stay in a game directory the player can't write (`writable` false), says so once on standard error.
void ReportGamePaths(const PGamePaths& paths, const PDataChoice& choice, bool writable);

// The paths of this run, set once at start-up before the application runs.
void SetGamePaths(const PGamePaths& paths);
const PGamePaths& GetGamePaths();
