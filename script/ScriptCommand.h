#pragma once
// Commands the engine and the scripts send to scripts: a name and a list of text parameters, queued first in,
// first out on a script. Engine objects travel inside parameters as their address in signed decimal; the
// text is only meaningful inside one run of the program.

#include <string>
#include <string_view>
#include <vector>

class CPRefObject;

struct PScriptCommand
{
    std::string name;
    std::vector<std::string> params;
};

// Splits a parameter text at each "," outside double quotes; each parameter is trimmed. An empty text gives
// no parameters; "a, \"b,c\" , d" gives a, b,c and d.
std::vector<std::string> SplitCommandParams(std::string_view paramText);

// The command with `paramText` split into its parameters.
PScriptCommand MakeScriptCommand(std::string_view name, std::string_view paramText);

// The object's address as a command parameter: signed decimal, "0" for null.
std::string FormatObjectReference(const CPRefObject* object);

// Reads text written by FormatObjectReference (or by a script) back: leading blanks are skipped, an optional
// sign and the digits that follow are read, reading stops at the first other character. Answers the engine
// object at that address when one is alive there, and null for anything else (no digits, out of range, a
// destroyed object, an address that never held one).
CPRefObject* ParseObjectReference(std::string_view text);
