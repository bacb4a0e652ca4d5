#pragma once
// The top of the program: the order in which the engine's singletons and built-in tasks are created, the
// game, and the tear-down that runs the same list backwards.

#include "app/CommandLine.h"

#include <cstdint>
#include <string>

class CPApplication
{
public:
    // `seed` is the one the game's random generator got; a recording keeps it.
    CPApplication(const PCommandLine& options, uint32_t seed);
    ~CPApplication();
    CPApplication(const CPApplication&) = delete;
    CPApplication& operator=(const CPApplication&) = delete;

    // Start-up, the launcher, the game and tear-down. Answers the process exit status.
    int32_t Run();

private:
    enum class PTearDown
    {
        T1,
        T2,
        T3,
        T4
    };

    // Game start after the launcher answered "Старт": window, tasks, the kernel loop. Answers the tear-down
    // step to begin at.
    PTearDown StartGame();
    void TearDown(PTearDown from);
    // After the game: writes the input recording, tells whether the replay went as recorded.
    void FinishInput();
    // korvane --watch: the task that reads saved files again, and every subsystem's way to read them.
    void StartWatch();
    // Writes the --audio-capture file, if one was asked for; a failure sets the exit status.
    void WriteAudioCapture();

    PCommandLine m_options;
    uint32_t m_seed = 0;
    int32_t m_exitStatus = 0;
    // The error "main" died of, when that ends a player's game.
    std::string m_mainError;
};

extern CPApplication* g_pApplication;

// The whole program: parses the command line, runs the application, sweeps the objects left. Answers the
// process exit status.
int KorvaneMain(int argc, char** argv);
