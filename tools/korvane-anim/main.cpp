// korvane-anim: builds animation files from their text form and dumps animation files as text.

#include "AnimText.h"

#include "files/FileReader.h"
#include "files/FileWriter.h"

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
    "usage: korvane-anim build INPUT.txt OUTPUT\n"
    "                          build the animation file OUTPUT from its text form\n"
    "       korvane-anim dump FILE\n"
    "                          print an animation file in the text form\n"
    "       korvane-anim --help\n"
    "text form (one statement a line, # starts a comment):\n"
    "  track NAME              the object the following keys move\n"
    "  key SECONDS [pos X Y Z] [ypr YAW PITCH ROLL]\n"
    "                          a key: the time to the next key, position, angles in degrees\n"
    "  key SECONDS matrix R00 R01 R02 R10 R11 R12 R20 R21 R22 TX TY TZ\n"
    "                          a key given as the four rows of its matrix\n";

int BadUsage(const std::string& why)
{
    std::fprintf(stderr, "korvane-anim: %s\n", why.c_str());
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
        std::fprintf(stderr, "korvane-anim: %s: %s\n", input.c_str(), std::strerror(errno));
        return 1;
    }
    PAnimationFile file;
    PAnimTextError error;
    if (!ParseAnimationText(text, file, error))
    {
        std::fprintf(stderr, "korvane-anim: %s:%d: %s\n", input.c_str(), error.line, error.message.c_str());
        return 1;
    }
    CPFileWriter writer(output);
    WriteAnimationFile(file, writer);
    if (!WriteFileAtomically(output, writer.GetBuffer().data(), writer.GetBuffer().size()))
    {
        std::fprintf(stderr, "korvane-anim: %s: %s\n", output.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

int Dump(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
    {
        std::fprintf(stderr, "korvane-anim: %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    CPFileReader reader(path);
    reader.LoadFromMemory(bytes.data(), bytes.size());
    PAnimationFile file;
    const bool complete = ParseAnimationFile(reader, file);
    PrintAnimationText(file, stdout);
    std::fflush(stdout);
    if (!complete)
    {
        std::fprintf(stderr,
                     "korvane-anim: %s: the file ends early or holds an impossible count; "
                     "the dump shows what was read before it\n",
                     path.c_str());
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
        std::fprintf(stderr, "korvane-anim: %s\n", e.what());
        return 1;
    }
}
