#include "Input/ActionsFile.h"

#include "core/Log.h"
#include "Input/KeyNames.h"
#include "resources/LineReader.h"
#include "resources/Splitter.h"

#include <vector>

int32_t ReadActions(std::string_view text, PKeyBindings& bindings)
{
    CPLineReader reader(text);
    std::string line;
    int32_t bound = 0;
    while (reader.ReadLine(line))
    {
        const std::vector<std::string> fields = SplitFields(line, ';', true);
        const std::string keyName = fields.size() >= 3 ? fields[2] : std::string();
        const int32_t code = FindKeyCode(keyName);
        if (code < 0)
        {
            LogMessage(kLogFormat, "Actions.cfg, line %d: no key is named \"%s\"; the line is ignored\n",
                       static_cast<int>(reader.GetLineNumber()), keyName.c_str());
            continue;
        }
        PKeyBinding& binding = bindings[static_cast<size_t>(code)];
        binding.code = static_cast<uint8_t>(code);
        binding.keyName = keyName;
        binding.action = fields[0];
        binding.bound = true;
        ++bound;
    }
    return bound;
}
