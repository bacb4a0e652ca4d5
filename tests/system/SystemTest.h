#pragma once
// Helpers for tests that run the built programs as a player or modder would: a scratch directory, running a
// program with arguments and reading what it wrote.

#include "Render/Device/ImageLoad.h" // Required for: PImage
#include "tests/TestSupport.h"
#include "tools/common/Tga.h" // Required for: EncodeTga, the pictures tests draw with

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace systemtest
{
struct PRunResult
{
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs `program` (a path) with `args`, in `cwd` when not empty, with extra environment assignments
// ("NAME=value"; "NAME=" removes NAME). Kills it after `timeoutSeconds`.
PRunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd = "",
               const std::vector<std::string>& env = {}, int timeoutSeconds = 60);

// The game (korvane, korvane_san) run by these helpers gets --echo-scripts first on its command line: most tests
// read what its scripts write on its standard output. While a CPQuietGame exists it runs as a player starts it.
class CPQuietGame
{
public:
    CPQuietGame();
    ~CPQuietGame();
    CPQuietGame(const CPQuietGame&) = delete;
    CPQuietGame& operator=(const CPQuietGame&) = delete;
};

// A program running in the background; its output goes to files in `outDir`.
struct PChild
{
    int pid = -1;
    std::string outPath;
    std::string errPath;
};
PChild Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& outDir,
             const std::vector<std::string>& env = {});
// Waits up to `timeoutSeconds` for the child to end and answers its exit status; kills it and answers -1 on
// time-out.
int WaitChild(PChild& child, int timeoutSeconds);

// An X server of our own (Xvfb) for tests of windows and dialogs, gone when the object is.
class CPXServer
{
public:
    explicit CPXServer(int width = 1024, int height = 768);
    ~CPXServer();
    bool Ready() const { return m_ready; }
    // "DISPLAY=:N" for the environment of programs that should use it.
    std::string DisplayAssignment() const { return "DISPLAY=:" + std::to_string(m_display); }
    // Runs xdotool with `args` on this server.
    PRunResult XDo(const std::vector<std::string>& args) const;

private:
    int m_display = -1;
    int m_pid = -1;
    bool m_ready = false;
};

inline std::string Binary(const std::string& name) { return std::string(KORVANE_BINARY_DIR) + "/" + name; }

// The whole file at `path`, read or written (ReadDiskFile and WriteDiskFile of tests/TestSupport.h).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The PNG at `path` (a screenshot) decoded; a failure to read or decode it fails the test and answers an
// empty image.
PImage ReadPng(const std::string& path);
void MakeDirs(const std::string& path);

// Gives the game directory `dir` the demo's key bindings ("Actions.cfg"), without which the game does not
// start; an Actions.cfg already there is kept.
inline void WriteDemoActions(const std::string& dir)
{
    if (!FileExists(dir + "/Actions.cfg"))
        WriteFile(dir + "/Actions.cfg", ReadFile(std::string(KORVANE_SOURCE_DIR) + "/content/Actions.cfg"));
}

// Waits until `condition` holds, looking every 20 ms; false when `seconds` pass first.
bool WaitUntil(const std::function<bool()>& condition, int seconds = 60);

// A fresh directory under /tmp, removed with its contents when the test ends.
using ::CPScratchDir;
} // namespace systemtest
