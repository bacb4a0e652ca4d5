// The animation text of korvane-anim over arbitrary text: it builds an animation file or names the bad line.
// What it builds is written out and read back whole, and its dump parses again to as many tracks and keys.

#include "FuzzSupport.h"

#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "resources/Animation.h"
#include "tools/common/TextParse.h" // Required for: Printable
#include "tools/korvane-anim/AnimText.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The text PrintAnimationText prints for `file`.
std::string Printed(const PAnimationFile& file)
{
    char* buffer = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&buffer, &length);
    Check(out != nullptr);
    PrintAnimationText(file, out);
    std::fclose(out);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PAnimationFile file;
    PTextLineError error;
    if (!ParseAnimationText(std::string(InputText(data, size)), file, error))
    {
        Check(error.line >= 0 && !error.message.empty()); // "no track" names line 0 of an empty text
        return 0;
    }
    CPFileWriter writer("fuzz");
    WriteAnimationFile(file, writer);
    const std::vector<uint8_t>& bytes = writer.GetBuffer();
    CPFileReader reader = InputReader(bytes.data(), bytes.size());
    PAnimationFile read;
    Check(ParseAnimationFile(reader, read));

    // The dump shows control characters as '?' (and a name is stored up to a zero byte): two names may then
    // meet.
    for (const PAnimationTrack& track : file.tracks)
        if (Printable(track.name) != track.name)
            return 0;
    PAnimationFile again;
    Check(ParseAnimationText(Printed(read), again, error));
    Check(again.tracks.size() == read.tracks.size());
    for (size_t i = 0; i < again.tracks.size(); ++i)
        Check(again.tracks[i].keys.size() == read.tracks[i].keys.size());
    return 0;
}
