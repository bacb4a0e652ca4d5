#pragma once
// The script list "Data\Scripts\list.dat": one script per line, fields separated by a single space, quoting
// on. Field 1 is the script's name (lower-cased; it also names the file Data\Scripts\<name>.lua), field 2
// its kind ("t_level", "t_interface" or "t_system", compared exactly), every further field a category
// (lower-cased). Comment lines and blank lines are skipped by the line reader.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PScriptDeclaration
{
    std::string name;                    // lower-cased
    int32_t kind = 0;                    // 1 level, 2 interface, 3 system; 0 for any other kind text
    std::vector<std::string> categories; // lower-cased, in line order
    std::string kindText;                // as written, for messages
    int32_t line = 0;                    // the line of the list it was declared on (from 1)
};

// The kind code of a kind text: 1, 2 or 3 for the three known texts, 0 for anything else (case matters).
int32_t ScriptKindFromText(std::string_view kindText);

// Every declaration of the list text, in line order.
std::vector<PScriptDeclaration> ParseScriptList(std::string_view text);

// "Data\Scripts\<name>.lua".
std::string ScriptPath(std::string_view name);
