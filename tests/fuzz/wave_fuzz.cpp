// The RIFF walker over arbitrary bytes: a wave that opens reads exactly its data size, within the file, and
// reads it again after a rewind.

#include "FuzzSupport.h"

#include "Sound/WaveReader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WaveReader reader;
    const bool opened = Succeeded(reader.OpenMemory(data, size));
    Check(opened == (reader.GetFormat() != nullptr));
    Check(reader.GetDataSize() <= size);
    if (!opened)
    {
        Check(reader.GetDataSize() == 0);
        return 0;
    }
    const PWaveFormat& format = *reader.GetFormat();
    Check(format.channels > 0 && format.samplesPerSec > 0 && format.blockAlign > 0);
    Check(reader.GetDataSize() % format.blockAlign == 0);
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<uint8_t> piece(97);
        uint32_t total = 0;
        uint32_t read = 0;
        do
        {
            Check(Succeeded(reader.Read(piece.data(), static_cast<uint32_t>(piece.size()), read)));
            total += read;
        } while (read > 0);
        Check(total == reader.GetDataSize());
        Check(Succeeded(reader.ResetFile()));
    }
    return 0;
}
