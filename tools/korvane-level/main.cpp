// korvane-level: builds level files from their text form and dumps level files as text.

#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "game/LevelFile.h"
#include "game/LevelText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char kUsage[] =
    "usage: korvane-level build INPUT.txt OUTPUT\n"
    "                          build the level file OUTPUT from its text form\n"
    "       korvane-level dump FILE\n"
    "                          print a level file in the text form\n"
    "       korvane-level --help\n"
    "text form (one statement a line, # starts a comment; game coordinates: x right, y down the screen):\n"
    "  light RRGGBB direction X Y Z\n"
    "                          the level's light: its colour and the direction it shines in\n"
    "  object NAME at X Y Z [ypr YAW PITCH ROLL] [scale S | scale SX SY SZ]\n"
    "                          an object of the definition NAME.rdf, angles in degrees\n"
    "  object NAME matrix R00 R01 R02 R10 R11 R12 R20 R21 R22 TX TY TZ\n"
    "                          an object placed by the four rows of its matrix\n"
    "  end Y                   the end marker: the scroll stops at Y + 10\n"
    "  spline NAME count N spacing S speed V mode M phase P [loop]\n"
    "                          a formation of N clones of NAME.rdf (mode: follow, aim, aimslow, fixed)\n"
    "  segment X Y [Z]  X Y [Z]  X Y [Z]  X Y [Z]\n"
    "                          a piece of the last spline's path: start, control 1, control 2, end\n"
    "  light RRGGBB stored ..., object NAME stored ..., spline stored \"HEADER\" [loop]\n"
    "                          records as the file keeps them (the dump uses them for what the others can't "
    "say)\n";

int BadUsage(const std::string& why)
{
    std::fprintf(stderr, "korvane-level: %s\n", why.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    bytes = out.str();
    return !in.bad();
}

int Build(const std::string& input, const std::string& output)
{
    std::string text;
    if (!ReadWholeFile(input, text))
    {
        std::fprintf(stderr, "korvane-level: %s: %s\n", input.c_str(), std::strerror(errno));
        return 1;
    }
    PLevelFile level;
    PLevelTextError error;
    if (!ParseLevelText(text, level, error))
    {
        std::fprintf(stderr, "korvane-level: %s:%d: %s\n", input.c_str(), error.line, error.message.c_str());
        return 1;
    }
    CPFileWriter writer(output);
    WriteLevelFile(writer, level);
    if (!WriteFileAtomically(output, writer.GetBuffer().data(), writer.GetBuffer().size()))
    {
        std::fprintf(stderr, "korvane-level: %s: %s\n", output.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

int Dump(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
    {
        std::fprintf(stderr, "korvane-level: %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    CPFileReader reader(path);
    reader.LoadFromMemory(bytes.data(), bytes.size());
    PLevelFile level;
    if (!ReadLevelFile(reader, level))
    {
        std::fprintf(
            stderr,
            "korvane-level: %s: not a level file: its data ends before the records its counts announce\n",
            path.c_str());
        return 1;
    }
    std::string text;
    const bool whole = FormatLevelText(level, text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (!whole)
    {
        std::fprintf(stderr, "korvane-level: %s: some records can't be written as text (see \"LEFT OUT\")\n",
                     path.c_str());
        return 1;
    }
    if (reader.GetRemaining() > 0)
    {
        std::fprintf(stderr, "korvane-level: %s: %u bytes after the last spline are not part of the level\n",
                     path.c_str(), reader.GetRemaining());
        return 1;
    }
    return 0;
}

int Run(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (args.size() == 3 && args[0] == "build")
        return Build(args[1], args[2]);
    if (args.size() == 2 && args[0] == "dump")
        return Dump(args[1]);
    return BadUsage(args.empty() ? "no command" : "bad command line");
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
        std::fprintf(stderr, "korvane-level: %s\n", e.what());
        return 1;
    }
}
