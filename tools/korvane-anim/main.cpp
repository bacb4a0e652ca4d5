// korvane-anim: builds animation files from their text form and dumps animation files as text.

#include "AnimText.h"

#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "tools/common/ToolMain.h"

#include <cstdio>
#include <string>

namespace
{
// Printed by RunBuildDumpTool for --help and usage errors.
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

// Parses the whole binary file first. When RefuseUnlessWhole gives a nonzero status, nothing is
// printed and that status is returned as the exit code.
int Dump(const std::string& path, CPFileReader& reader)
{
    PAnimationFile file;
    const bool whole = ParseAnimationFile(reader, file);
    if (const int status = RefuseUnlessWhole(path, "animation file", "the last track", whole, reader))
        return status;
    PrintAnimationText(file, stdout);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // The lambda is the build step. It writes only after the text parsed, so bad input leaves
    // `error` filled and the writer untouched.
    return RunBuildDumpTool(
        {"korvane-anim", kUsage}, argc, argv,
        [](const std::string& text, CPFileWriter& writer, PTextLineError& error)
        {
            PAnimationFile file;
            if (!ParseAnimationText(text, file, error))
                return false;
            WriteAnimationFile(file, writer);
            return true;
        },
        Dump);
}
