// Splits the input as a command's parameter text and reads it, and each parameter, as an object reference
// (which must never find an object here: none is alive).
#include "script/ScriptCommand.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PScriptCommand command = MakeScriptCommand("fuzz", text);
    assert(command.params.size() <= size);
    for (const std::string& param : command.params)
    {
        assert(param.size() <= size);
        assert(ParseObjectReference(param) == nullptr);
    }
    assert(ParseObjectReference(text) == nullptr);
    return 0;
}
