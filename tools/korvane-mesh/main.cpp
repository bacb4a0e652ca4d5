// korvane-mesh: builds geometry files from Wavefront OBJ and dumps geometry files as text.

#include "Dump.h"
#include "ObjImport.h"

#include "core/Numbers.h" // Required for: ParseWholeFloat
#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "tools/common/ToolMain.h"

#include <cctype> // Required for: std::isxdigit
#include <cstdio>
#include <cstdlib> // Required for: std::strtoul
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Printed for --help and after a usage error, listing the options Build accepts.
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
    "  --normals smooth|flat   normals of the corners that have none: smooth (the area-weighted mean of\n"
    "                          the faces around a position) or the face's own; by default smooth when\n"
    "                          the file has no \"vn\" line, else the face's own\n"
    "  --matrix NAME=X,Y,Z[,YAW,PITCH,ROLL]\n"
    "                          add a named matrix (engine coordinates, angles in degrees); may repeat\n";

// Exactly eight hexadecimal digits: no sign, blank or "0x".
bool ParseColour(const std::string& text, uint32_t& colour)
{
    // The length and digit checks run before strtoul, so it never sees a sign, a blank or a
    // prefix. Eight digits fit in 32 bits, so "80FF0000" becomes 0x80FF0000 unchanged.
    if (text.size() != 8)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    colour = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return true;
}

// args holds the words after "build": the input, the output, then option and value pairs.
int Build(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return BadUsage("build needs INPUT.obj and OUTPUT");
    const std::string input = args[0];
    const std::string output = args[1];
    PObjImportOptions options;
    // The default root name is the output's stem: "out/tank.geo" gives "tank". The importer
    // lower-cases whichever root name is used.
    options.rootName = std::filesystem::path(output).stem().string();
    for (size_t i = 2; i < args.size(); ++i)
    {
        const std::string& option = args[i];
        // Every option takes exactly one value, so an option in last place is an error; `++i`
        // below then skips past the value.
        if (i + 1 >= args.size())
            return BadUsage("option " + option + " needs a value");
        const std::string& value = args[++i];
        // When an option is repeated, the last value wins, except --matrix, which appends one
        // entry each time.
        if (option == "--root")
        {
            // Root names must be shorter than kGeometryNameSize, the same bound the importer puts
            // on group names.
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
            // The negated comparison also rejects NaN. The upper bound keeps the factor finite,
            // and each scaled position is still checked by the importer.
            if (!ParseWholeFloat(value, options.scale) || !(options.scale > 0.0f) || options.scale > 1e30f)
                return BadUsage("--scale wants a positive number");
        }
        else if (option == "--normals")
        {
            if (value != "smooth" && value != "flat")
                return BadUsage("--normals wants smooth or flat");
            // Without this option the importer keeps PObjNormals::FromFile and decides from the
            // file's "vn" lines.
            options.normals = value == "smooth" ? PObjNormals::Smooth : PObjNormals::Flat;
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

    // The lambda captures the parsed options by reference. It reports a failed import by returning
    // false, with `error` filled in by ImportObj, and writes the geometry only after a successful
    // import.
    return BuildFromText(input, output,
                         [&](const std::string& text, CPFileWriter& writer, PTextLineError& error)
                         {
                             PGeometryFile file;
                             if (!ImportObj(text, options, file, error))
                                 return false;
                             WriteGeometryFile(file, writer);
                             return true;
                         });
}

// "--vertices" may appear before or after the path; a second path is a usage error.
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

    // `vertices` is captured by value, so the lambda uses the flag as it stands at this point.
    return DumpFile(path,
                    [vertices](const std::string& file, CPFileReader& reader)
                    {
                        PGeometryFile geometry;
                        // RefuseUnlessWhole returns a nonzero status when the parse was not whole,
                        // and the lambda returns that status instead of printing a dump.
                        const bool whole = ParseGeometryFile(reader, geometry);
                        if (const int status =
                                RefuseUnlessWhole(file, "geometry file", "the matrix table", whole, reader))
                            return status;
                        DumpGeometry(geometry, vertices, stdout);
                        return 0;
                    });
}
} // namespace

int main(int argc, char** argv)
{
    // RunCommands dispatches on the first word to Build or Dump, whose kAnyArguments entry leaves
    // each handler to check its own argument count.
    return RunCommands(
        {"korvane-mesh", kUsage}, argc, argv,
        {{"build", PToolCommand::kAnyArguments, Build}, {"dump", PToolCommand::kAnyArguments, Dump}});
}
