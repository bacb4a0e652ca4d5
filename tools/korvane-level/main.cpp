// korvane-level: builds level files from their text form, dumps level files as text and draws their maps.

#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "game/LevelFile.h"
#include "Render/Device/ImageLoad.h" // Required for: SavePngFile
#include "tools/korvane-level/LevelPreview.h"
#include "tools/korvane-level/LevelText.h"
#include "tools/common/ToolMain.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The usage text goes to RunCommands with the tool's name; it is one string of adjacent literals
// joined at compile time, so each line must carry its own newline.
const char kUsage[] =
    "usage: korvane-level build INPUT.txt OUTPUT\n"
    "                          build the level file OUTPUT from its text form\n"
    "       korvane-level dump FILE\n"
    "                          print a level file in the text form\n"
    "       korvane-level preview FILE OUT.png [--data DIR]\n"
    "                          draw a map of a level file seen from above: scenery footprints (the boxes of\n"
    "                          the geometry DIR/Data/Meshes/NAME.rdf names; small crosses without --data),\n"
    "                          bonuses (green), the end marker (red line), every formation's path with a "
    "dot\n"
    "                          at its start, an arrowhead at its end and its count and enemy kind, and a\n"
    "                          ruler in game units along the scroll\n"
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

// Reads the level file `reader` holds whole, as dump and preview take it: answers the exit status after
// printing why it can't.
int ReadWholeLevel(const std::string& path, CPFileReader& reader, PLevelFile& level)
{
    // The outcome isn't tested here but handed with the reader to RefuseUnlessWhole, which decides
    // whether the level is refused; a nonzero answer is the exit status to return.
    const bool read = ReadLevelFile(reader, level);
    return RefuseUnlessWhole(path, "level file", "the last spline", read, reader);
}

int Dump(const std::string& path, CPFileReader& reader)
{
    PLevelFile level;
    // A nonzero status means the level couldn't be taken whole, and Dump then stops before
    // formatting anything.
    if (const int status = ReadWholeLevel(path, reader, level))
        return status;
    std::string text;
    // Formatting carries on past records the text can't say, so the whole text is still printed
    // and the failure only shows afterwards in the exit status.
    const bool whole = FormatLevelText(level, text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed so the dumped text is out before any failure message that follows it.
    std::fflush(stdout);
    if (!whole)
        return Fail(path + ": some records can't be written as text (see \"LEFT OUT\")");
    return 0;
}

int Preview(const PToolArgs& args)
{
    std::string dataDir;
    // Preview takes exactly two arguments, or four with "--data" third: "preview a.lvl a.png
    // --data d" gives four and sets dataDir to "d"; any other count, or a fourth-place word after
    // something other than "--data", is bad usage.
    if (args.size() == 4 && args[2] == "--data")
        dataDir = args[3];
    else if (args.size() != 2)
        return BadUsage("bad command line");
    // Held by reference inside the lambda, which is safe only because DumpFile runs it before
    // Preview returns and args goes away.
    const std::string& output = args[1];
    return DumpFile(args[0],
                    [&](const std::string& path, CPFileReader& reader)
                    {
                        PLevelFile level;
                        if (const int status = ReadWholeLevel(path, reader, level))
                            return status;
                        // Warnings are gathered while drawing and printed afterwards, so none of
                        // them stops the image from being saved.
                        std::vector<std::string> warnings;
                        const PLevelPreview image = DrawLevelPreview(level, dataDir, warnings);
                        for (const std::string& warning : warnings)
                            Warn(warning);
                        // The RGBA buffer is handed over with its width and height from the same
                        // preview, so the three must agree.
                        if (!SavePngFile(output, image.width, image.height, image.rgba.data()))
                            return Fail(output + ": can't be written");
                        return 0;
                    });
}
} // namespace

int main(int argc, char** argv)
{
    // Writing happens only after the whole text has parsed, so on a bad line this builder leaves
    // the writer untouched and reports through error.
    const PTextBuilder build = [](const std::string& text, CPFileWriter& writer, PTextLineError& error)
    {
        PLevelFile level;
        if (!ParseLevelText(text, level, error))
            return false;
        WriteLevelFile(writer, level);
        return true;
    };
    // Each command names its argument count for RunCommands to check; preview's kAnyArguments
    // leaves that check to Preview itself, and an unknown command word is answered with "bad
    // command line".
    return RunCommands(
        {"korvane-level", kUsage}, argc, argv,
        {{"build", 2, [&](const PToolArgs& args) { return BuildFromText(args[0], args[1], build); }},
         {"dump", 1, [](const PToolArgs& args) { return DumpFile(args[0], Dump); }},
         {"preview", PToolCommand::kAnyArguments, Preview}},
        {.unknownCommand = "bad command line"});
}
