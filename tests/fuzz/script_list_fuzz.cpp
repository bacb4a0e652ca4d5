// Reads the input as a script list: every line becomes a declaration with a lower-case name, a kind code and
// lower-case categories.
#include "FuzzSupport.h"

#include "script/ScriptList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = InputText(data, size);
    for (const PScriptDeclaration& declaration : ParseScriptList(text))
    {
        Check(declaration.kind >= 0 && declaration.kind <= 3);
        Check(declaration.name.size() <= size);
        Check(!HasUpperAscii(declaration.name));
        Check(declaration.categories.size() <= size);
        for (const std::string& category : declaration.categories)
            Check(!HasUpperAscii(category));
        Check(ScriptPath(declaration.name).size() == declaration.name.size() + 17);
    }
    return 0;
}
