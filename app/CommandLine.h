#pragma once
// The command line: with no argument the program shows the launcher, then plays. The options serve players,
// modders and tests.

#include <cstdint>
#include <string>
#include <vector>

struct PScreenshotRequest
{
    std::string path;
    int32_t pass = 0; // saved after the renderer's update of this kernel pass
};

struct PCommandLine
{
    std::string dataDir;     // --data DIR: the game directory (empty: the current directory)
    bool start = false;      // --start: as if "Старт" had been pressed
    bool exit = false;       // --exit: as if "Выход" had been pressed
    bool headless = false;   // --headless: no visible window and no sound device
    bool windowed = false;   // --windowed: a normal window instead of full screen
    int32_t frames = -1;     // --frames N: close the main window after N kernel passes
    float fixedDelta = 0.0f; // --fixed-dt SEC: the timer reports SEC per update
    bool hasSeed = false;
    uint32_t seed = 0;                           // --seed N
    std::string logPath;                         // --log FILE ("-" for standard error)
    std::vector<PScreenshotRequest> screenshots; // --screenshot FILE@N, may repeat
    std::string inputPath;                       // --input FILE: recorded input to replay
    std::string recordPath;                      // --record FILE: where this run's input is recorded
    bool verify = false;          // --verify: with --input, end at the first frame unlike the recording
    bool loop = false;            // --loop: with --input, start the recording again when it ends
    std::string audioCapturePath; // --audio-capture FILE: the mix heard, written as WAV at exit
    bool echoScripts = false;     // --echo-scripts: what scripts write goes to standard output too
    bool watch = false;           // --watch: apply changes to the game directory's loose files while playing
    bool showHelp = false;
    bool showVersion = false;
};

// Parses argv. Answers false and fills `error` with a one-line message for unknown options or bad values.
bool ParseCommandLine(int argc, const char* const* argv, PCommandLine& options, std::string& error);

// The text --help prints.
std::string CommandLineHelp(const char* program);

// The options this run was started with.
const PCommandLine& GetCommandLine();
void SetCommandLine(const PCommandLine& options);
