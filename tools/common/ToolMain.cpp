/*
 * Runs a content tool's command line. RunTool stores the tool in g_tool, answers help and turns an
 * escaping exception into a failure. RunCommands chooses a command by the first argument and
 * checks its argument count. RunBuildDumpTool wires "build" and "dump" to BuildFromText and
 * DumpFile, which read their input through ReadWholeFile and report its errno through
 * FailWithErrno. BadUsage, Warn and Fail print through g_tool, so they name the tool only after
 * RunTool has stored it.
 */
#include "tools/common/ToolMain.h"

#include "files/DiskPath.h" // Required for: ReadFileAt
#include "files/FileReader.h"
#include "files/FileWriter.h" // Required for: CPFileWriter, WriteFileAtomically

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

namespace
{
// Holds empty name and usage until RunTool stores the tool.
PToolInfo g_tool = {"", ""};

// "TOOL: PATH: the system's reason", for files that can't be read or written.
int FailWithErrno(const std::string& path)
{
    // errno is copied first, since building the message string may change it.
    const int error = errno;
    return Fail(path + ": " + std::strerror(error));
}
} // namespace

int RunTool(const PToolInfo& tool, int argc, char** argv, const std::function<int(const PToolArgs&)>& run)
{
    // Stored before anything can throw, so the Fail in the catch already names the tool.
    g_tool = tool;
    try
    {
        // Help is searched for in every argument and overrides the command: "build in --help"
        // prints the usage and answers 0.
        const PToolArgs args(argv + 1, argv + argc);
        for (const std::string& arg : args)
            if (arg == "--help" || arg == "-h")
            {
                std::fputs(tool.usage, stdout);
                return 0;
            }
        return run(args);
    }
    catch (const std::exception& e)
    {
        // A throw from copying the arguments or from `run` becomes one line with exit status 1.
        return Fail(e.what());
    }
}

int RunCommands(const PToolInfo& tool, int argc, char** argv, const std::vector<PToolCommand>& commands,
                const PToolMisuse& misuse)
{
    return RunTool(tool, argc, argv,
                   [&](const PToolArgs& all)
                   {
                       if (all.empty())
                           return BadUsage(misuse.noCommand);
                       for (const PToolCommand& command : commands)
                       {
                           if (all[0] != command.name)
                               continue;
                           const PToolArgs args(all.begin() + 1, all.end());
                           // kAnyArguments skips this check. Otherwise "build a" for a command
                           // taking 2 answers BadUsage(wrongArguments), status 2.
                           if (command.arguments != PToolCommand::kAnyArguments &&
                               args.size() != static_cast<size_t>(command.arguments))
                               return BadUsage(misuse.wrongArguments);
                           return command.run(args);
                       }
                       // Reached when no command's name equals the first argument.
                       return BadUsage(misuse.unknownCommand ? std::string(misuse.unknownCommand)
                                                             : "unknown command " + all[0]);
                   });
}

int RunBuildDumpTool(const PToolInfo& tool, int argc, char** argv, const PTextBuilder& build,
                     const PFileDumper& dump)
{
    return RunCommands(
        tool, argc, argv,
        {{"build", 2, [&](const PToolArgs& args) { return BuildFromText(args[0], args[1], build); }},
         {"dump", 1, [&](const PToolArgs& args) { return DumpFile(args[0], dump); }}},
        {.unknownCommand = "bad command line"});
}

int BuildFromText(const std::string& input, const std::string& output, const PTextBuilder& build)
{
    std::string text;
    if (!ReadWholeFile(input, text))
        return FailWithErrno(input);
    // Some editors and exporters save UTF-16; its first statement would read as an unknown word of garbage.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        return Fail(input + ": UTF-16 text: save it as UTF-8 (or ASCII)");
    // Output is built in memory first, so a failing build never touches `output`.
    CPFileWriter writer(output);
    PTextLineError error;
    if (!build(text, writer, error))
        return Fail(input + ":" + std::to_string(error.line) + ": " + error.message);
    if (!WriteFileAtomically(output, writer.GetBuffer().data(), writer.GetBuffer().size()))
        return FailWithErrno(output);
    return 0;
}

int DumpFile(const std::string& path, const PFileDumper& dump)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return FailWithErrno(path);
    CPFileReader reader(path);
    // The dumper reads from the bytes already in memory, not from disk again.
    reader.LoadFromMemory(bytes.data(), bytes.size());
    return dump(path, reader);
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool ok = fstat(fd, &status) == 0;
    // Non-regular files are refused before any read: folders with EISDIR, everything else with
    // EINVAL.
    if (ok && !S_ISREG(status.st_mode))
    {
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ok = false;
    }
    if (ok)
    {
        bytes.resize(static_cast<size_t>(status.st_size));
        // A file that ends before its size leaves no errno of its own.
        errno = EIO;
        // Reads exactly st_size bytes from offset 0; bytes added after fstat are not read.
        ok = ReadFileAt(fd, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    }
    // Saved around close so the caller sees the open, stat or read reason, not close's.
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

int BadUsage(const std::string& why)
{
    // An empty why prints only the usage.
    if (!why.empty())
        std::fprintf(stderr, "%s: %s\n", g_tool.name, why.c_str());
    std::fputs(g_tool.usage, stderr);
    return 2;
}

void Warn(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", g_tool.name, message.c_str());
}

int Fail(const std::string& message)
{
    Warn(message);
    return 1;
}

int RefuseUnlessWhole(const std::string& path, const char* kind, const char* lastRecord, bool whole,
                      const CPFileReader& reader)
{
    const std::string notA = path + ": not a " + kind + ": ";
    // The overrun is checked before any leftover bytes are counted.
    if (!whole)
        return Fail(notA + "its data ends before the records its counts announce");
    // With 12 bytes left the message reads "PATH: not a KIND: 12 bytes after LAST are not part of
    // it".
    if (reader.GetRemaining() > 0)
        return Fail(notA + std::to_string(reader.GetRemaining()) + " bytes after " + lastRecord +
                    " are not part of it");
    return 0;
}
