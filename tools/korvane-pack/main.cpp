// korvane-pack: builds, lists and unpacks the game archive korvane.dat.

#include "Pack.h"

#include "tools/common/ToolMain.h"

#include <cstdio>
#include <functional>
#include <string>

namespace
{
// Handed to RunCommands together with the tool name.
const char kUsage[] =
    "usage: korvane-pack pack DIR OUT      pack the folder DIR (as the root folder) into the archive OUT\n"
    "       korvane-pack list ARCHIVE      print each packed file's key and size\n"
    "       korvane-pack extract ARCHIVE DIR\n"
    "                                      unpack the archive's folders and files inside DIR\n"
    "       korvane-pack --help\n";
} // namespace

int main(int argc, char** argv)
{
    // Each command answers whether it worked, with the reason when it didn't.
    using PPackCommand = std::function<bool(const PToolArgs& args, std::string& error)>;
    // Wraps a command that reports through `error` into a PToolCommand with its name and argument
    // count; false becomes Fail(error), and true becomes exit code 0 only if stdout can be
    // flushed.
    const auto command = [](const char* name, int arguments, PPackCommand run)
    {
        return PToolCommand{name, arguments,
                            [run](const PToolArgs& args)
                            {
                                std::string error;
                                if (!run(args, error))
                                    return Fail(error);
                                // Flushing here turns a failed write of buffered output, such as
                                // the lines of list, into exit code 1 instead of a silent success.
                                return std::fflush(stdout) == 0 ? 0 : 1;
                            }};
    };
    // Arguments arrive in the order shown in kUsage; the notes from pack go to stderr, which keeps
    // stdout for the lines that list writes.
    return RunCommands({"korvane-pack", kUsage}, argc, argv,
                       {command("pack", 2,
                                [](const PToolArgs& args, std::string& error)
                                { return PackFolder(args[0], args[1], error, stderr); }),
                        command("list", 1,
                                [](const PToolArgs& args, std::string& error)
                                { return ListArchive(args[0], stdout, error); }),
                        command("extract", 2,
                                [](const PToolArgs& args, std::string& error)
                                { return ExtractArchive(args[0], args[1], error); })},
                       {.noCommand = "", .unknownCommand = "", .wrongArguments = ""});
}
