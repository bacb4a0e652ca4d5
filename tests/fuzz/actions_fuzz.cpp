// "Actions.cfg" from arbitrary bytes: every binding made names its own code and a key of that name.
#include "FuzzSupport.h"

#include "Input/ActionsFile.h"
#include "Input/KeyNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PKeyBindings bindings;
    const int32_t bound = ReadActions(InputText(data, size), bindings);
    Check(bound >= 0);
    for (size_t code = 0; code < bindings.size(); ++code)
    {
        const PKeyBinding& binding = bindings[code];
        if (!binding.bound)
            continue;
        Check(binding.code == code);
        Check(binding.keyName == GetKeyName(binding.code));
    }
    return 0;
}
