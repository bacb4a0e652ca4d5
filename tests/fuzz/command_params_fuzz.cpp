// Splits the input as a command's parameter text and reads it, and each parameter, as an object reference
// (which must never find an object here: none is alive).
#include "FuzzSupport.h"

#include "core/ObjectReference.h"
#include "script/ScriptCommand.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = InputText(data, size);
    const PScriptCommand command = MakeScriptCommand("fuzz", text);
    Check(command.params.size() <= size);
    for (const std::string& param : command.params)
    {
        Check(param.size() <= size);
        Check(ParseObjectReference(param) == nullptr);
    }
    Check(ParseObjectReference(text) == nullptr);
    return 0;
}
