#pragma once
// The command line the content tools share. "--help" or "-h" anywhere prints the usage to standard output
// (exit status 0); a command line the tool can't use prints "TOOL: why" and the usage to standard error (exit
// status 2); every other failure is one line "TOOL: ..." on standard error (exit status 1), an exception that
// escapes the tool included.

#include "core/TextUtil.h" // Required for: PTextLineError

#include <functional>
#include <string>
#include <vector>

class CPFileReader;
class CPFileWriter;

struct PToolInfo
{
    const char* name;  // "korvane-anim": the start of every message
    const char* usage; // the whole usage text, ending in a line feed
};

// The arguments after the program name.
using PToolArgs = std::vector<std::string>;

// Runs the tool: answers 0 after printing the usage when an argument asks for help, else what `run` answers.
// The messages below carry `tool`'s name from here on.
int RunTool(const PToolInfo& tool, int argc, char** argv, const std::function<int(const PToolArgs&)>& run);

// A command of a tool: the first argument names it, and `run` gets the arguments after the name.
struct PToolCommand
{
    // Any number of arguments: the command checks them itself.
    static constexpr int kAnyArguments = -1;

    const char* name;
    int arguments; // how many the command takes, or kAnyArguments
    std::function<int(const PToolArgs& args)> run;
};

// What BadUsage says (before the usage) for a command line that names no command, names none of the tool's
// commands, or gives a command the wrong number of arguments; "" says nothing. A null `unknownCommand` says
// "unknown command NAME".
struct PToolMisuse
{
    const char* noCommand = "no command";
    const char* unknownCommand = nullptr;
    const char* wrongArguments = "bad command line";
};

// RunTool for a tool of commands: runs the command the first argument names, or answers BadUsage.
int RunCommands(const PToolInfo& tool, int argc, char** argv, const std::vector<PToolCommand>& commands,
                const PToolMisuse& misuse = {});

// Makes a text file into a file of the tool's format: answers true and writes the file's bytes to `writer`,
// or false with the bad line in `error`.
using PTextBuilder =
    std::function<bool(const std::string& text, CPFileWriter& writer, PTextLineError& error)>;
// Prints the file `reader` holds as the dump of `path` and answers the exit status.
using PFileDumper = std::function<int(const std::string& path, CPFileReader& reader)>;

// RunTool for a tool whose commands are "build INPUT OUTPUT" and "dump FILE" and nothing else.
int RunBuildDumpTool(const PToolInfo& tool, int argc, char** argv, const PTextBuilder& build,
                     const PFileDumper& dump);

// build: reads the text `input`, makes it into the file `output` (written whole or not at all). Answers the
// exit status after printing the failure, if any.
int BuildFromText(const std::string& input, const std::string& output, const PTextBuilder& build);
// dump: reads the file `path` into a reader for `dump`. Answers the exit status.
int DumpFile(const std::string& path, const PFileDumper& dump);

// Reads the whole regular file `path` into `bytes`. Answers false with errno set when it can't: EISDIR for a
// folder, EINVAL for anything else that is not a regular file.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Prints "TOOL: why" (when there is a why) and the usage to standard error; answers 2.
int BadUsage(const std::string& why = "");
// Prints "TOOL: message" to standard error, something the user should know that doesn't stop the tool.
void Warn(const std::string& message);
// Prints "TOOL: message" to standard error; answers 1.
int Fail(const std::string& message);
// For a dump, before it prints anything: a format without a signature tells a file of its own from a file of
// another kind (or one cut short) only by its counts and sizes. Answers 0 when the records were read whole
// (`whole`) and end at the end of `reader`'s data; else prints "TOOL: PATH: not a KIND: ..." naming the
// overrun or the bytes left after `lastRecord`, and answers 1.
int RefuseUnlessWhole(const std::string& path, const char* kind, const char* lastRecord, bool whole,
                      const CPFileReader& reader);
