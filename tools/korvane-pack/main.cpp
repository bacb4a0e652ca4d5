// korvane-pack: builds, lists and unpacks the game archive korvane.dat.

#include "Pack.h"

#include "tools/common/ToolMain.h"

#include <cstdio>
#include <string>

namespace
{
const char kUsage[] =
    "usage: korvane-pack pack DIR OUT      pack the folder DIR (as the root folder) into the archive OUT\n"
    "       korvane-pack list ARCHIVE      print each packed file's key and size\n"
    "       korvane-pack extract ARCHIVE DIR\n"
    "                                      unpack the archive's folders and files inside DIR\n"
    "       korvane-pack --help\n";
} // namespace

int main(int argc, char** argv)
{
    return RunTool({"korvane-pack", kUsage}, argc, argv,
                   [](const PToolArgs& args)
                   {
                       std::string error;
                       bool ok = false;
                       if (args.size() == 3 && args[0] == "pack")
                           ok = PackFolder(args[1], args[2], error, stderr);
                       else if (args.size() == 2 && args[0] == "list")
                           ok = ListArchive(args[1], stdout, error);
                       else if (args.size() == 3 && args[0] == "extract")
                           ok = ExtractArchive(args[1], args[2], error);
                       else
                           return BadUsage();
                       if (!ok)
                           return Fail(error);
                       return std::fflush(stdout) == 0 ? 0 : 1;
                   });
}
