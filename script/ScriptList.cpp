/*
 * Parses the script list text line by line into declarations, and maps kind texts to codes and
 * names to file paths.
 */
#include "script/ScriptList.h"

#include "core/TextUtil.h"
#include "resources/LineReader.h"
#include "resources/Splitter.h"

int32_t ScriptKindFromText(std::string_view kindText)
{
    if (kindText == "t_level")
        return 1;
    if (kindText == "t_interface")
        return 2;
    if (kindText == "t_system")
        return 3;
    return 0;
}

std::vector<PScriptDeclaration> ParseScriptList(std::string_view text)
{
    std::vector<PScriptDeclaration> declarations;
    CPLineReader lines(text);
    for (std::string line; lines.ReadLine(line);)
    {
        // The third argument turns quoting on, matching the list format.
        CPSplitter fields(line, ' ', true);
        PScriptDeclaration declaration;
        std::string field;
        fields.NextToken(declaration.name);
        Trim(declaration.name);
        ToLower(declaration.name);
        // The line reader's number is taken after ReadLine, so it is the number of the line just
        // read.
        declaration.line = lines.GetLineNumber();
        if (fields.NextToken(field))
        {
            declaration.kind = ScriptKindFromText(field);
            // The kind text is kept untrimmed and in its case for messages. A line holding only a
            // name keeps kind 0 and an empty kind text.
            declaration.kindText = field;
        }
        while (fields.NextToken(field))
        {
            Trim(field);
            ToLower(field);
            declaration.categories.push_back(field);
        }
        declarations.push_back(std::move(declaration));
    }
    return declarations;
}

std::string ScriptPath(std::string_view name)
{
    // For example, "intro" gives Data\Scripts\intro.lua.
    return "Data\\Scripts\\" + std::string(name) + ".lua";
}
