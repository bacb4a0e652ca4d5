// korvane-mesh: builds geometry files from Wavefront OBJ and dumps geometry files as text.

#include "Dump.h"
#include "ObjImport.h"

#include "files/FileReader.h"
#include "files/FileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char kUsage[] =
    "usage: korvane-mesh build INPUT.obj OUTPUT [options]\n"
    "                          build the geometry file OUTPUT from a Wavefront OBJ file\n"
    "       korvane-mesh dump [--vertices] FILE\n"
    "                          print a geometry file's tree, counts, boxes and matrices\n"
    "       korvane-mesh --help\n"
    "build options:\n"
    "  --root NAME             name of the root node (default: OUTPUT's name without extension)\n"
    "  --color AARRGGBB        diffuse colour of the vertices (default FFFFFFFF); OBJ vertex colours\n"
    "                          (\"v x y z r g b\") replace its red, green and blue\n"
    "  --boxes extent|none     one collision box per node around its vertices (default), or none\n"
    "  --scale S               multiply every position by S\n"
    "  --matrix NAME=X,Y,Z[,YAW,PITCH,ROLL]\n"
    "                          add a named matrix (engine coordinates, angles in degrees); may repeat\n";

int BadUsage(const std::string& why)
{
    std::fprintf(stderr, "korvane-mesh: %s\n", why.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

bool ReadTextFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return !in.bad();
}

bool ParseColour(const std::string& text, uint32_t& colour)
{
    if (text.size() != 8)
        return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0')
        return false;
    colour = static_cast<uint32_t>(value);
    return true;
}

int Build(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return BadUsage("build needs INPUT.obj and OUTPUT");
    const std::string input = args[0];
    const std::string output = args[1];
    PObjImportOptions options;
    options.rootName = std::filesystem::path(output).stem().string();
    for (size_t i = 2; i < args.size(); ++i)
    {
        const std::string& option = args[i];
        if (i + 1 >= args.size())
            return BadUsage("option " + option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--root")
        {
            if (value.size() >= kGeometryNameSize)
                return BadUsage("--root: the name is longer than 259 bytes");
            options.rootName = value;
        }
        else if (option == "--color")
        {
            if (!ParseColour(value, options.colour))
                return BadUsage("--color wants eight hexadecimal digits AARRGGBB");
        }
        else if (option == "--boxes")
        {
            if (value != "extent" && value != "none")
                return BadUsage("--boxes wants extent or none");
            options.boxes = value == "extent";
        }
        else if (option == "--scale")
        {
            char* end = nullptr;
            options.scale = std::strtof(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(options.scale > 0.0f) || options.scale > 1e30f)
                return BadUsage("--scale wants a positive number");
        }
        else if (option == "--matrix")
        {
            PNamedMatrix entry;
            if (!ParseMatrixOption(value, entry))
                return BadUsage("--matrix wants NAME=X,Y,Z or NAME=X,Y,Z,YAW,PITCH,ROLL");
            options.matrices.push_back(entry);
        }
        else
            return BadUsage("unknown option " + option);
    }

    std::string text;
    if (!ReadTextFile(input, text))
    {
        std::fprintf(stderr, "korvane-mesh: %s: %s\n", input.c_str(), std::strerror(errno));
        return 1;
    }
    PGeometryFile file;
    PImportError error;
    if (!ImportObj(text, options, file, error))
    {
        std::fprintf(stderr, "korvane-mesh: %s:%d: %s\n", input.c_str(), error.line, error.message.c_str());
        return 1;
    }
    CPFileWriter writer(output);
    WriteGeometryFile(file, writer);
    if (!WriteFileAtomically(output, writer.GetBuffer().data(), writer.GetBuffer().size()))
    {
        std::fprintf(stderr, "korvane-mesh: %s: %s\n", output.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

int Dump(const std::vector<std::string>& args)
{
    bool vertices = false;
    std::string path;
    for (const std::string& arg : args)
    {
        if (arg == "--vertices")
            vertices = true;
        else if (path.empty())
            path = arg;
        else
            return BadUsage("dump takes one FILE");
    }
    if (path.empty())
        return BadUsage("dump needs a FILE");

    std::string bytes;
    if (!ReadTextFile(path, bytes))
    {
        std::fprintf(stderr, "korvane-mesh: %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    CPFileReader reader(path);
    reader.LoadFromMemory(bytes.data(), bytes.size());
    PGeometryFile file;
    const bool complete = ParseGeometryFile(reader, file);
    DumpGeometry(file, vertices, stdout);
    std::fflush(stdout);
    if (!complete)
    {
        std::fprintf(stderr,
                     "korvane-mesh: %s: the file ends early or holds an impossible count; "
                     "the dump shows what was read before it\n",
                     path.c_str());
        return 1;
    }
    return 0;
}

int Run(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
    if (args.empty())
        return BadUsage("no command");
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "build")
        return Build(args);
    if (command == "dump")
        return Dump(args);
    return BadUsage("unknown command " + command);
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
        std::fprintf(stderr, "korvane-mesh: %s\n", e.what());
        return 1;
    }
}
