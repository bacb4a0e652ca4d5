// The enemy table over arbitrary text: every line read, then records asked for by name.

#include "FuzzSupport.h"

#include "game/EnemyTable.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPEnemyTable table;
    const std::string_view text = InputText(data, size);
    table.LoadText(text);
    table.Get("boss");
    table.Get(std::string(text.substr(0, text.find(' '))));
    return 0;
}
