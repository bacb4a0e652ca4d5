/*
 * Runs external programs for the system tests. RunProgram forks a child whose stdout and stderr go
 * to two pipes, drains both with poll until each closes or a deadline passes, and then reaps the
 * child. Spawn starts a child in the background writing to numbered files, and WaitChild polls
 * until it ends. Both build argv and envp through PExecArgs, which merges the caller's assignments
 * into the inherited environment and, while g_echoScripts is set, puts --echo-scripts before the
 * game's arguments; CPQuietGame clears that flag for as long as it exists. CPXServer starts Xvfb,
 * learns its display number through a pipe and checks it with xdotool before Ready() answers true.
 */
#include "SystemTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace systemtest
{
namespace
{
// Copies the inherited environment, then applies each assignment in order: entries starting with
// the same "NAME=" are removed, and the assignment is added unless it is a bare "NAME=". Example:
// with HOME=/root inherited, "HOME=/tmp/x" leaves one HOME entry with /tmp/x, while "DISPLAY="
// leaves no DISPLAY at all.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& env)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    for (const std::string& assignment : env)
    {
        // The name keeps its '=' so that "HOME=" does not also match HOMEDIR=...; for an
        // assignment without '=', npos + 1 is 0 and the name is empty, which matches every entry.
        const std::string name = assignment.substr(0, assignment.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        // A bare "NAME=" is exactly as long as its name, so it only removes.
        if (assignment.size() > name.size())
            environment.push_back(assignment);
    }
    return environment;
}

// It is read when PExecArgs builds a command line, so it affects only programs started while a
// CPQuietGame exists.
bool g_echoScripts = true;
constexpr char kEchoScripts[] = "--echo-scripts";

// The argument and environment arrays execve takes, kept alive as long as the object.
struct PExecArgs
{
    // argv points into program, args and this object's environment copy, so those strings must
    // outlive the execve that uses the arrays; the forked child sees them in its copy of memory.
    PExecArgs(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env)
        : environment(MergedEnvironment(env))
    {
        argv.push_back(const_cast<char*>(program.c_str()));
        // The part after the last '/', or the whole string when there is none (npos + 1 is 0), so
        // a full path and a bare name are both recognised.
        const std::string name = program.substr(program.rfind('/') + 1);
        if (g_echoScripts && (name == "korvane" || name == "korvane_san"))
            argv.push_back(const_cast<char*>(kEchoScripts));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // environment is declared before argv and envp, so it is built first and is not changed
        // afterwards, which keeps these pointers valid.
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }

    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// The exit status waitpid reported, or 128 + the signal that ended the program.
int ExitStatus(int status)
{
    // Example: exit(2) gives 2, and a SIGKILL (signal 9) gives 137, the way a shell reports it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
} // namespace

// If a pipe or the fork fails, the default result comes back (status -1, no output) and nothing
// runs.
PRunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd, const std::vector<std::string>& env, int timeoutSeconds)
{
    PRunResult result;
    int outPipe[2];
    if (pipe(outPipe) != 0)
        return result;
    int errPipe[2];
    if (pipe(errPipe) != 0)
    {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }

    PExecArgs exec(program, args, env);

    const pid_t pid = fork();
    if (pid < 0)
    {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        return result;
    }
    // In the child, 126 marks a cwd that cannot be entered and 127 a program that cannot be
    // executed.
    if (pid == 0)
    {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        execve(program.c_str(), exec.argv.data(), exec.envp.data());
        _exit(127);
    }
    // The parent must close its copies of the write ends, or the reads would never see end-of-file
    // and would run until the deadline.
    close(outPipe[1]);
    close(errPipe[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // open counts the pipes not yet at end-of-file. Both pipes are read together, so a program
    // that fills one pipe is not blocked while the other is being waited on.
    int open = 2;
    bool killed = false;
    while (open > 0)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // Waits at most one second or the time left, whichever is shorter; a time-out or an
        // interrupted poll goes round again to check the deadline.
        if (poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0)
            continue;
        for (int i = 0; i < 2; ++i)
        {
            // A closed pipe has fd -1 and is skipped. POLLHUP without data still leads to a read,
            // which returns 0 and closes that pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                sinks[i]->append(buffer, static_cast<size_t>(n));
            else
            {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            close(fd.fd);
    int status = 0;
    // After the SIGKILL this reaps the killed program, whose status then gives 137.
    waitpid(pid, &status, 0);
    result.status = ExitStatus(status);
    if (killed)
        result.err += "\n[killed after " + std::to_string(timeoutSeconds) + " s]";
    return result;
}

PChild Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& outDir,
             const std::vector<std::string>& env)
{
    // Numbers the files of every Spawn in this process, so children sharing an outDir write to
    // child1.out, child2.out and so on.
    static int counter = 0;
    PChild child;
    child.outPath = outDir + "/child" + std::to_string(++counter) + ".out";
    child.errPath = outDir + "/child" + std::to_string(counter) + ".err";
    PExecArgs exec(program, args, env);
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int out = open(child.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        execve(program.c_str(), exec.argv.data(), exec.envp.data());
        _exit(127);
    }
    // The parent returns at once; the output is read from outPath and errPath once WaitChild has
    // reaped the child.
    child.pid = pid;
    return child;
}

int WaitChild(PChild& child, int timeoutSeconds)
{
    // pid is set to -1 after each wait, so a child that was already waited on, or never started,
    // answers -1 at once.
    if (child.pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    // WNOHANG answers 0 while the child still runs; the deadline is checked every 20 ms.
    while (waitpid(child.pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            child.pid = -1;
            return -1;
        }
        usleep(20000);
    }
    child.pid = -1;
    return ExitStatus(status);
}

CPXServer::CPXServer(int width, int height)
{
    // Xvfb picks a free display number itself and writes it to the pipe once clients can connect (a number
    // chosen here from the lock files could be taken by a server another test process starts at the same
    // moment). -noreset: by default the server resets whenever its last client leaves, and drops a client
    // that connects meanwhile; the tests' own xdotool calls come and go while the game connects.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        fcntl(ready[1], F_SETFD, 0); // the write end stays open across exec
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    // The parent closes its write end, so if Xvfb exits without writing, the read sees end-of-file
    // and stops.
    close(ready[1]);
    m_pid = pid;
    std::string number;
    pollfd wait = {ready[0], POLLIN, 0};
    char c = 0;
    // Reads the number one byte at a time up to the newline, waiting at most 10 s for each byte;
    // for example "99\n" gives display 99.
    while (pid > 0 && poll(&wait, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    // Without a full line, m_display stays -1 and m_ready false; m_pid is already set, so the
    // destructor still stops the Xvfb that was started.
    if (c != '\n' || number.empty())
        return;
    m_display = std::stoi(number);
    // A client can talk to it now; asking once makes sure.
    m_ready =
        RunProgram("/usr/bin/xdotool", {"getdisplaygeometry"}, "", {DisplayAssignment()}, 5).status == 0;
}

CPXServer::~CPXServer()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

std::string ReadFile(const std::string& path)
{
    return ReadDiskFile(path);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    WriteDiskFile(path, bytes);
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

void MakeDirs(const std::string& path)
{
    std::filesystem::create_directories(path);
}

PImage ReadPng(const std::string& path)
{
    const std::string bytes = ReadFile(path);
    PImage image;
    std::string error;
    EXPECT_TRUE(DecodePng(bytes.data(), bytes.size(), image, &error)) << path << ": " << error;
    return image;
}
bool WaitUntil(const std::function<bool()>& condition, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is checked before the deadline, so one that already holds answers true without
    // sleeping.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

PRunResult CPXServer::XDo(const std::vector<std::string>& args) const
{
    // Each call gets a 20 s limit and DISPLAY set to this server's number.
    return RunProgram("/usr/bin/xdotool", args, "", {DisplayAssignment()}, 20);
}

CPQuietGame::CPQuietGame()
{
    // The destructor sets the flag back to true, not to its earlier value, so the first of two
    // live CPQuietGame objects to be destroyed turns echoing back on.
    g_echoScripts = false;
}

CPQuietGame::~CPQuietGame()
{
    g_echoScripts = true;
}
} // namespace systemtest
