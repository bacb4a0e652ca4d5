#pragma once
// Cuts one line (or one field) into fields at a one-character separator. With quotes on, a stretch in
// double quotes keeps separators as text and "" inside it stands for one quote character; an unclosed
// stretch runs to the end of the text. Each field is trimmed, except a field of exactly one space, which
// is kept (so a quoted " " survives). n separators outside quotes give n + 1 fields, but a trailing
// separator gives no trailing empty field.

#include <string>
#include <string_view>
#include <vector>

class CPSplitter
{
public:
    // Copies `text` and trims it, so leading and trailing whitespace never produce fields.
    CPSplitter(std::string_view text, char separator, bool quotes);

    // Produces the next field into `token` (possibly empty, as between two adjacent separators); false,
    // with `token` empty, when the text is empty or wholly consumed.
    bool NextToken(std::string& token);

private:
    std::string m_text;
    size_t m_cursor = 0;
    char m_separator;
    bool m_quotes;
};

// All the fields of `text` cut at `separator`, as CPSplitter produces them.
std::vector<std::string> SplitFields(std::string_view text, char separator, bool quotes = true);
