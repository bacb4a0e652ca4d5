// A modder's save seen by the running game: the demo, unpacked into loose files, runs headless with --watch on
// the real clock, and a file is saved as an editor does (a temporary file renamed over it) several times. Time is
// from the instant the rename returned to the presented frame that first shows the new file (the game logs the
// monotonic clock after that frame; the same clock as here). Per benchmark, medians of kSaves saves:
//   reload_ms  what reading the file again cost the game's frame (the level restart included for a script)
//   frame_ms   the game's frame time around the saves
//   hitch      reload_ms / frame_ms: how many frames the reload held the game up
// BM_WatchTexture saves the menu's picture ui.tga; BM_WatchScript saves the bonuses' script, which restarts the
// level where it stands.

#include "tests/bench/BenchSupport.h"
#include "tools/common/Tga.h" // Required for: EncodeTga

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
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
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using PClock = std::chrono::steady_clock;

constexpr int kSaves = 7;

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

double NowMs()
{
    return std::chrono::duration<double, std::milli>(PClock::now().time_since_epoch()).count();
}

// The demo unpacked in a scratch folder, the game running on it with --watch until the object goes.
class CPWatchedDemo
{
public:
    CPWatchedDemo()
    {
        std::string pattern = (fs::temp_directory_path() / "korvane-watch-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        m_dir = pattern;
        std::error_code error;
        fs::copy(KORVANE_CONTENT_DATA_DIR, m_dir / "Data", fs::copy_options::recursive, error);
        for (const char* folder : {"Sounds", "Music"})
            fs::copy(fs::path(KORVANE_GAME_DIR) / "Data" / folder, m_dir / "Data" / folder,
                     fs::copy_options::recursive, error);
        for (const char* name : {"config.cfg", "Actions.cfg"})
            fs::copy_file(fs::path(KORVANE_GAME_DIR) / name, m_dir / name, error);
        m_log = m_dir / "watch.log";
        std::vector<std::string> args = {KORVANE_GAME_BINARY, "--data", m_dir.string(), "--headless", "--start",
                                         "--watch",           "--seed", "1",            "--log",      m_log.string()};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CPWatchedDemo()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        }
        std::error_code error;
        if (!m_dir.empty())
            fs::remove_all(m_dir, error);
    }
    CPWatchedDemo(const CPWatchedDemo&) = delete;
    CPWatchedDemo& operator=(const CPWatchedDemo&) = delete;

    const fs::path& Dir() const { return m_dir; }
    std::string Log() const { return ReadText(m_log); }

    // Waits up to `seconds` for the log to hold `what` `count` times.
    bool WaitFor(const std::string& what, size_t count, double seconds) const
    {
        const PClock::time_point end =
            PClock::now() + std::chrono::duration_cast<PClock::duration>(std::chrono::duration<double>(seconds));
        while (PClock::now() < end)
        {
            const std::string log = Log();
            size_t found = 0;
            for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
                ++found;
            if (found >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    fs::path m_dir;
    fs::path m_log;
    pid_t m_pid = -1;
};

struct PSeen
{
    double monotonicMs = 0;
    int pass = 0;
};

// Every "shown" line of `path` in the log, in order.
std::vector<PSeen> ShownLines(const std::string& log, const std::string& path)
{
    std::vector<PSeen> seen;
    const std::regex line("watch: " + std::regex_replace(path, std::regex("\\\\"), "\\\\") +
                          " shown; monotonic clock after the frame: ([0-9.]+) ms \\(pass ([0-9]+)\\)");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        seen.push_back({std::stod((*it)[1]), std::stoi((*it)[2])});
    return seen;
}

// Every "read again in N ms" of `path`, plus the level restarts' costs when `restarts`.
std::vector<double> ReloadCosts(const std::string& log, const std::string& path, bool restarts)
{
    std::vector<double> costs;
    const std::regex read("watch: " + std::regex_replace(path, std::regex("\\\\"), "\\\\") +
                          " read again in ([0-9.]+) ms");
    for (std::sregex_iterator it(log.begin(), log.end(), read), end; it != end; ++it)
        costs.push_back(std::stod((*it)[1]));
    if (restarts)
    {
        const std::regex restart("watch: the level restarted where it stood in ([0-9.]+) ms");
        size_t i = 0;
        for (std::sregex_iterator it(log.begin(), log.end(), restart), end; it != end && i < costs.size(); ++it)
            costs[i++] += std::stod((*it)[1]);
    }
    return costs;
}

// Saves `file` (relative to the game directory) kSaves times, alternating `other` and its first text.
void MeasureSaves(benchmark::State& state, const std::string& file, const std::string& gamePath,
                  const std::string& other, bool restarts)
{
    CPWatchedDemo demo;
    if (!demo.WaitFor("watch: the loose files", 1, 60))
        return state.SkipWithError("the game did not start watching");
    // The title's first second: everything loaded, the menu up.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const fs::path path = demo.Dir() / file;
    const std::string original = ReadText(path);
    std::vector<double> latencies;
    for (auto _ : state)
    {
        for (int i = 0; i < kSaves; ++i)
        {
            WriteText(path.string() + ".part", i % 2 ? original : other);
            fs::rename(path.string() + ".part", path);
            const double saved = NowMs();
            if (!demo.WaitFor("watch: " + gamePath + " shown", size_t(i) + 1, 10))
                return state.SkipWithError(("no frame showed save " + std::to_string(i)).c_str());
            latencies.push_back(ShownLines(demo.Log(), gamePath).back().monotonicMs - saved);
            // Frames between saves, for the frame time.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        std::vector<double> sorted = latencies;
        state.SetIterationTime(Median(sorted) / 1000.0);
    }
    const std::string log = demo.Log();
    std::vector<double> costs = ReloadCosts(log, gamePath, restarts);
    const std::vector<PSeen> seen = ShownLines(log, gamePath);
    std::vector<double> frames;
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i].pass > seen[i - 1].pass)
            frames.push_back((seen[i].monotonicMs - seen[i - 1].monotonicMs) / (seen[i].pass - seen[i - 1].pass));
    const double reload = Median(costs);
    const double frame = Median(frames);
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    state.counters["max_ms"] = sorted.empty() ? 0.0 : sorted.back();
    state.counters["reload_ms"] = reload;
    state.counters["frame_ms"] = frame;
    state.counters["hitch"] = frame > 0 ? reload / frame : 0.0;
}

void BM_WatchTexture(benchmark::State& state)
{
    // A picture of the same size, all one colour.
    const std::string plain = EncodeTga(256, 256, std::vector<uint32_t>(256 * 256, 0xffff00ff));
    MeasureSaves(state, "Data/Textures/ui.tga", "Data\\Textures\\ui.tga", plain, false);
}
BENCHMARK(BM_WatchTexture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_WatchScript(benchmark::State& state)
{
    const std::string original = ReadText(fs::path(KORVANE_CONTENT_DATA_DIR) / "Scripts/bonus.lua");
    MeasureSaves(state, "Data/Scripts/bonus.lua", "Data\\Scripts\\bonus.lua", original + "\n-- saved again\n",
                 true);
}
BENCHMARK(BM_WatchScript)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
} // namespace
