/*
 * Builds script commands from a name and a parameter text, leaving the splitting to SplitFields
 * with ',' as separator.
 */
#include "script/ScriptCommand.h"

#include "resources/Splitter.h"

std::vector<std::string> SplitCommandParams(std::string_view paramText)
{
    return SplitFields(paramText, ',');
}

PScriptCommand MakeScriptCommand(std::string_view name, std::string_view paramText)
{
    return PScriptCommand{std::string(name), SplitCommandParams(paramText)};
}
