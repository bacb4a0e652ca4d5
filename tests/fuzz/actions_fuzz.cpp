// "Actions.cfg" from arbitrary bytes: every binding made names its own code and a key of that name; a key
// rebound in any file sends its new action, and keyboard keys of other actions keep theirs.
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

    std::string rebound;
    Check(RebindAction(InputText(data, size), "fire", "J", rebound));
    PKeyBindings after;
    ReadActions(rebound, after);
    const size_t j = static_cast<size_t>(FindKeyCode("J"));
    Check(after[j].bound && after[j].action == "fire");
    for (size_t code = 0; code < bindings.size(); ++code)
        if (code != j && bindings[code].bound && bindings[code].action != "fire")
            Check(after[code].bound && after[code].action == bindings[code].action);
    return 0;
}
