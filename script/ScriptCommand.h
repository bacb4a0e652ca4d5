#pragma once
// Commands the engine and the scripts send to scripts: a name and a list of text parameters, queued first in,
// first out on a script. Engine objects travel inside parameters as their address in signed decimal
// (core/ObjectReference.h).

#include <string>
#include <string_view>
#include <vector>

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
