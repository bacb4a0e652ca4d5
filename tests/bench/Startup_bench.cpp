// Start-up as a player meets it: the built game, run headless from the build's game directory (its
// korvane.dat, config.cfg and Actions.cfg) with --frames 1, timed on the wall clock from the instant the
// process is spawned. Time is the wall time to the first presented frame (the game logs the monotonic clock
// at that frame); per run:
//   exit_ms     wall time until the process has exited (tear-down and saving included)
//   the label   the game's own account of its phases, from its entry to the first frame, of the last run
//
// BM_Startup is the normal case: one run first fills the page cache and Mesa's shader cache, then the game
// starts 9 times; Time is the median run's (its phases in the label), min_ms and max_ms the spread.
// BM_StartupColdShaderCache gives each run an empty shader cache, as the very first start after installing
// (or after a driver update) has: a software rasteriser then compiles every shader it needs.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using PClock = std::chrono::steady_clock;

const char kFirstFrameMark[] = "monotonic clock at the first frame: ";
const char kStartupMark[] = "Start-up: ";

struct PStartupRun
{
    std::string error; // empty when the run went well
    double firstFrameMs = 0;
    double exitMs = 0;
    std::string phases;
};

// A scratch game directory: the build's korvane.dat linked in, its config.cfg and Actions.cfg copied, so that
// what the game writes back on exit lands here and the build's own files stay as they are.
class CPScratchGame
{
public:
    CPScratchGame()
    {
        std::string pattern = (fs::temp_directory_path() / "korvane-startup-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        m_dir = pattern;
        const fs::path game = KORVANE_GAME_DIR;
        std::error_code error;
        fs::create_symlink(game / "korvane.dat", m_dir / "korvane.dat", error);
        for (const char* name : {"config.cfg", "Actions.cfg"})
            fs::copy_file(game / name, m_dir / name, error);
    }
    ~CPScratchGame()
    {
        std::error_code error;
        if (!m_dir.empty())
            fs::remove_all(m_dir, error);
    }
    CPScratchGame(const CPScratchGame&) = delete;
    CPScratchGame& operator=(const CPScratchGame&) = delete;

    const fs::path& Dir() const { return m_dir; }

private:
    fs::path m_dir;
};

double Milliseconds(PClock::time_point t)
{
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// Runs the game once in `dir`, with `extraEnvironment` ("NAME=value") added to this program's.
PStartupRun RunGame(const fs::path& dir, const std::vector<std::string>& extraEnvironment = {})
{
    PStartupRun run;
    const std::string log = (dir / "startup.log").string();
    std::vector<std::string> args = {
        KORVANE_GAME_BINARY, "--data",   dir.string(), "--headless", "--start", "--frames", "1",
        "--fixed-dt",        "0.016666", "--seed",     "1",          "--log",   log};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const PClock::time_point start = PClock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        run.error = "cannot start " + args[0];
        return run;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    run.exitMs = std::chrono::duration<double, std::milli>(PClock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        run.error = "the game failed (see " + log + ")";
        return run;
    }

    std::ifstream file(log);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t line = text.find(kStartupMark);
    const size_t mark = text.find(kFirstFrameMark);
    if (line == std::string::npos || mark == std::string::npos)
    {
        run.error = "the game's log has no start-up line";
        return run;
    }
    run.firstFrameMs =
        std::strtod(text.c_str() + mark + sizeof kFirstFrameMark - 1, nullptr) - Milliseconds(start);
    const size_t phasesEnd = text.find("; ", line);
    run.phases = text.substr(line + sizeof kStartupMark - 1, phasesEnd - line - (sizeof kStartupMark - 1));
    return run;
}

void Report(benchmark::State& state, const PStartupRun& run)
{
    if (!run.error.empty())
    {
        state.SkipWithError(run.error.c_str());
        return;
    }
    state.SetIterationTime(run.firstFrameMs / 1000.0);
    state.counters["exit_ms"] = run.exitMs;
    state.SetLabel(run.phases);
}

constexpr int kRuns = 9;

void BM_Startup(benchmark::State& state)
{
    CPScratchGame game;
    RunGame(game.Dir());
    for (auto _ : state)
    {
        std::vector<PStartupRun> runs;
        for (int i = 0; i < kRuns; ++i)
        {
            runs.push_back(RunGame(game.Dir()));
            if (!runs.back().error.empty())
                return Report(state, runs.back());
        }
        std::sort(runs.begin(), runs.end(),
                  [](const PStartupRun& a, const PStartupRun& b) { return a.firstFrameMs < b.firstFrameMs; });
        // The median run stands for all; the spread is the fastest and the slowest.
        Report(state, runs[kRuns / 2]);
        state.counters["min_ms"] = runs.front().firstFrameMs;
        state.counters["max_ms"] = runs.back().firstFrameMs;
    }
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_StartupColdShaderCache(benchmark::State& state)
{
    CPScratchGame game;
    const fs::path cache = game.Dir() / "shader-cache";
    for (auto _ : state)
    {
        std::error_code error;
        fs::remove_all(cache, error);
        Report(state, RunGame(game.Dir(), {"MESA_SHADER_CACHE_DIR=" + cache.string()}));
    }
}
BENCHMARK(BM_StartupColdShaderCache)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
} // namespace
