// The level text over arbitrary data, both ways. As text: what parses is written, read back whole, printed
// and parsed again to the same bytes. As a level file: what reads whole and prints whole parses back to the
// same records.

#include "FuzzSupport.h"

#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "game/LevelFile.h"
#include "tools/korvane-level/LevelText.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace
{
std::vector<uint8_t> Bytes(const PLevelFile& level)
{
    CPFileWriter writer("fuzz");
    WriteLevelFile(writer, level);
    return writer.GetBuffer();
}

bool Read(const std::vector<uint8_t>& bytes, PLevelFile& level, bool wholeFile)
{
    CPFileReader reader = InputReader(bytes.data(), bytes.size());
    return ReadLevelFile(reader, level) && (!wholeFile || reader.GetRemaining() == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        const std::string_view text = InputText(data, size);
        PLevelFile level;
        PTextLineError error;
        if (ParseLevelText(text, level, error))
        {
            const std::vector<uint8_t> bytes = Bytes(level);
            PLevelFile read;
            Check(Read(bytes, read, true));
            std::string printed;
            Check(FormatLevelText(read, printed));
            PLevelFile again;
            Check(ParseLevelText(printed, again, error));
            Check(Bytes(again) == bytes);
        }
        else
            Check(error.line >= 1 && !error.message.empty());
    }
    {
        const std::vector<uint8_t> bytes(data, data + size);
        PLevelFile level;
        std::string printed;
        if (Read(bytes, level, false) && FormatLevelText(level, printed))
        {
            PLevelFile again;
            PTextLineError error;
            Check(ParseLevelText(printed, again, error));
            // The light records after the first are only counted in the text.
            level.lightCount = std::min(level.lightCount, 1);
            Check(Bytes(again) == Bytes(level));
        }
    }
    return 0;
}
