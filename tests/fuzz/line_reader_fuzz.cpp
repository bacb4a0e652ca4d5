// Reads the input as a text definition file and cuts every line with the separators the loaders use,
// quotes on and off.
#include "FuzzSupport.h"

#include "core/TextUtil.h"
#include "resources/LineReader.h"
#include "resources/Splitter.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return 0;
    CPLineReader reader(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    std::string line;
    size_t lines = 0;
    while (reader.ReadLine(line))
    {
        Check(++lines <= size);
        Check(line.size() <= size);
        if (reader.IsPlainLine())
        {
            // A plain line is trimmed and never a whole "[...]".
            Check(!IsTrimSpace(line.front()) && !IsTrimSpace(line.back()));
            Check(line.find("//") == std::string::npos);
        }
        for (char separator : {' ', ';', ',', '=', '\t'})
        {
            for (bool quotes : {true, false})
            {
                CPSplitter splitter(line, separator, quotes);
                std::string token;
                size_t tokens = 0;
                while (splitter.NextToken(token))
                {
                    Check(++tokens <= line.size());
                    Check(token.size() <= line.size());
                }
                Check(token.empty());
            }
        }
        ToLower(line);
        IsNumber(line);
    }
    return 0;
}
