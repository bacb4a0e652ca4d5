// CPFileReader's typed reads over arbitrary data. The first byte says how many of the following bytes are a
// script of reads (read kind in the low bits, a byte count in the high bits); the rest is the file.

#include "FuzzSupport.h"

#include "files/FileReader.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t scriptLength = std::min<size_t>(data[0] % 32, size - 1);
    const uint8_t* script = data + 1;
    CPFileReader reader("fuzz");
    reader.LoadFromMemory(data + 1 + scriptLength, size - 1 - scriptLength);
    const uint32_t total = static_cast<uint32_t>(reader.GetDataSize());

    std::vector<uint8_t> buffer(64);
    for (size_t step = 0; step < 256 && scriptLength > 0; ++step)
    {
        const uint8_t op = script[step % scriptLength];
        const bool overrunBefore = reader.IsOverrun();
        switch (op & 3)
        {
        case 0:
            reader.ReadInt();
            break;
        case 1:
            reader.ReadFloat();
            break;
        case 2:
            Check(reader.ReadString().size() <= total);
            break;
        default:
        {
            const size_t n = op >> 2;
            reader.Read(buffer.data(), n);
            if (reader.IsOverrun())
                for (size_t i = 0; i < n; ++i)
                    Check(buffer[i] == 0);
            break;
        }
        }
        Check(reader.GetPosition() <= total);
        Check(reader.GetRemaining() == total - reader.GetPosition());
        if (overrunBefore)
            Check(reader.IsOverrun() && reader.GetRemaining() == 0);
        if (reader.IsOverrun())
            Check(reader.ReadInt() == 0);
    }
    return 0;
}
