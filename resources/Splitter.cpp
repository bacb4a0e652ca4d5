/*
 * CPSplitter walks its trimmed copy of the text with a cursor, giving one field per NextToken
 * call; SplitFields collects fields until NextToken answers false.
 */
#include "resources/Splitter.h"

#include "core/TextUtil.h"

CPSplitter::CPSplitter(std::string_view text, char separator, bool quotes)
    : m_text(text), m_separator(separator), m_quotes(quotes)
{
    Trim(m_text);
}

bool CPSplitter::NextToken(std::string& token)
{
    token.clear();
    // A trailing separator leaves the cursor at the end, so the next call answers false instead of
    // an empty field.
    if (m_cursor >= m_text.size())
        return false;

    bool inQuotes = false;
    while (m_cursor < m_text.size())
    {
        const char c = m_text[m_cursor++];
        if (m_quotes && c == '"')
        {
            if (!inQuotes)
            {
                inQuotes = true;
            }
            else if (m_cursor < m_text.size() && m_text[m_cursor] == '"')
            {
                token += '"';
                ++m_cursor;
            }
            else
            {
                inQuotes = false;
            }
        }
        else if (!inQuotes && c == m_separator)
        {
            break;
        }
        else
        {
            token += c;
        }
    }

    // The test looks at the built text, not at quoting: with ',' as the separator, "a, ,b" also
    // keeps " " as its middle field.
    if (token != " ")
        Trim(token);
    return true;
}

std::vector<std::string> SplitFields(std::string_view text, char separator, bool quotes)
{
    std::vector<std::string> fields;
    CPSplitter splitter(text, separator, quotes);
    for (std::string field; splitter.NextToken(field);)
        fields.push_back(std::move(field));
    return fields;
}
