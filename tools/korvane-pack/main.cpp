// korvane-pack: builds, lists and unpacks the game archive korvane.dat.

#include "Pack.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace
{
const char kUsage[] =
    "usage: korvane-pack pack DIR OUT      pack the folder DIR (as the root folder) into the archive OUT\n"
    "       korvane-pack list ARCHIVE      print each packed file's key and size\n"
    "       korvane-pack extract ARCHIVE DIR\n"
    "                                      unpack the archive's folders and files inside DIR\n"
    "       korvane-pack --help\n";

int BadUsage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int Run(int argc, char** argv)
{
    if (argc < 2)
        return BadUsage();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
    const std::string command = argv[1];

    std::string error;
    bool ok = false;
    if (command == "pack" && argc == 4)
        ok = PackFolder(argv[2], argv[3], error);
    else if (command == "list" && argc == 3)
        ok = ListArchive(argv[2], stdout, error);
    else if (command == "extract" && argc == 4)
        ok = ExtractArchive(argv[2], argv[3], error);
    else
        return BadUsage();

    if (!ok)
    {
        std::fprintf(stderr, "korvane-pack: %s\n", error.c_str());
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    try
    {
        return Run(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "korvane-pack: %s\n", e.what());
        return 1;
    }
}
