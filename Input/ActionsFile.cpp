#include "Input/ActionsFile.h"

#include "core/Log.h"
#include "Input/KeyNames.h"
#include "resources/LineReader.h"
#include "resources/Splitter.h"

#include <vector>

int32_t ReadActions(std::string_view text, PKeyBindings& bindings, std::string* problem)
{
    CPLineReader reader(text);
    std::string line;
    int32_t bound = 0;
    while (reader.ReadLine(line))
    {
        const std::vector<std::string> fields = SplitFields(line, ';', true);
        const std::string keyName = fields.size() >= 3 ? fields[2] : std::string();
        const int32_t code = FindKeyCode(keyName);
        if (code < 0)
        {
            LogMessage(kLogFormat, "Actions.cfg, line %d: no key is named \"%s\"; the line is ignored\n",
                       static_cast<int>(reader.GetLineNumber()), keyName.c_str());
            if (problem && problem->empty())
                *problem = "line " + std::to_string(reader.GetLineNumber()) + ": no key is named \"" +
                           keyName + "\"";
            continue;
        }
        PKeyBinding& binding = bindings[static_cast<size_t>(code)];
        binding.code = static_cast<uint8_t>(code);
        binding.keyName = keyName;
        binding.action = fields[0];
        binding.bound = true;
        ++bound;
    }
    return bound;
}

bool IsPadKeyCode(int32_t code)
{
    return code >= kPadA && code < kPadKeyEnd;
}

namespace
{
// A field as a line of "Actions.cfg" carries it: quoted when it holds the separator.
std::string Field(std::string_view text)
{
    if (text.find(';') == std::string_view::npos)
        return std::string(text);
    return "\"" + std::string(text) + "\"";
}

// Text a field can carry without changing what its line means: no separator, quote or line break, and no
// comment mark (which would make the line a comment).
bool CanCarry(std::string_view text)
{
    return text.find_first_of(std::string_view(";\"\r\n\0", 5)) == std::string_view::npos &&
           text.find("//") == std::string_view::npos && text.find("/*") == std::string_view::npos &&
           text.find("*/") == std::string_view::npos;
}

// Whether the key `code` ends up sending `action` when `text` is read.
bool Binds(std::string_view text, int32_t code, std::string_view action)
{
    CPLineReader reader(text);
    std::string line;
    bool binds = false;
    while (reader.ReadLine(line))
    {
        const std::vector<std::string> fields = SplitFields(line, ';', true);
        if (fields.size() >= 3 && FindKeyCode(fields[2]) == code)
            binds = fields[0] == action;
    }
    return binds;
}
} // namespace

bool RebindAction(std::string_view text, std::string_view action, std::string_view keyName,
                  std::string& result)
{
    const int32_t newCode = FindKeyCode(keyName);
    if (newCode < 0 || action.empty() || !CanCarry(action))
        return false;

    // Which physical lines (numbered from 1, as the line reader counts them) bind what.
    std::vector<bool> dropped;
    int32_t replaced = 0; // the first dropped line of the action
    std::string note(action);
    CPLineReader reader(text);
    std::string line;
    while (reader.ReadLine(line))
    {
        const std::vector<std::string> fields = SplitFields(line, ';', true);
        if (fields.size() < 3)
            continue;
        const int32_t code = FindKeyCode(fields[2]);
        if (code < 0)
            continue;
        const bool sameKey = code == newCode;
        const bool sameAction = fields[0] == action && IsPadKeyCode(code) == IsPadKeyCode(newCode);
        if (!sameKey && !sameAction)
            continue;
        const size_t number = static_cast<size_t>(reader.GetLineNumber());
        if (dropped.size() <= number)
            dropped.resize(number + 1, false);
        dropped[number] = true;
        if (sameAction && replaced == 0)
        {
            replaced = reader.GetLineNumber();
            if (CanCarry(fields[1]) && !fields[1].empty())
                note = fields[1];
        }
    }

    // The physical lines, ended as the line reader ends them: by LF or a byte 0.
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || text[i] == '\0')
        {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    if (start < text.size())
        lines.push_back(text.substr(start));
    const bool crlf = !lines.empty() && !lines.front().empty() && lines.front().back() == '\r';
    const std::string binding =
        std::string(action) + "; " + Field(note) + "; " + Field(keyName) + (crlf ? "\r" : "");

    std::string kept;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const size_t number = i + 1;
        if (number == static_cast<size_t>(replaced))
            kept += binding + "\n";
        else if (number >= dropped.size() || !dropped[number])
            kept += std::string(lines[i]) + "\n";
    }
    if (replaced != 0)
    {
        // Read back as the input task will read it (fields are trimmed, a "[...]" line is a section).
        if (!Binds(kept, newCode, action))
            return false;
        result = std::move(kept);
        return true;
    }
    // A new line goes at the end, unless the end is not read (an open "/*" or a "[]" stops the reader
    // before it): then it goes first.
    std::string out = kept + binding + "\n";
    if (!Binds(out, newCode, action))
        out = binding + "\n" + kept;
    if (!Binds(out, newCode, action))
        return false;
    result = std::move(out);
    return true;
}
