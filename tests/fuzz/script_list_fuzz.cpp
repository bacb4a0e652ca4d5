// Reads the input as a script list: every line becomes a declaration with a lower-case name, a kind code and
// lower-case categories.
#include "script/ScriptList.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace
{
bool HasUpperAscii(std::string_view text)
{
    for (char c : text)
        if (c >= 'A' && c <= 'Z')
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const PScriptDeclaration& declaration : ParseScriptList(text))
    {
        assert(declaration.kind >= 0 && declaration.kind <= 3);
        assert(declaration.name.size() <= size);
        assert(!HasUpperAscii(declaration.name));
        assert(declaration.categories.size() <= size);
        for (const std::string& category : declaration.categories)
            assert(!HasUpperAscii(category));
        assert(ScriptPath(declaration.name).size() == declaration.name.size() + 17);
    }
    return 0;
}
