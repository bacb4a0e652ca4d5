/*
 * Trims in place, lowers only A-Z, and checks numbers by character class alone.
 */
#include "core/TextUtil.h"

#include "core/Strings.h"

void Trim(std::string& text)
{
    size_t end = text.size();
    while (end > 0 && IsTrimSpace(text[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && IsTrimSpace(text[begin]))
        ++begin;
    // Erasing the tail first leaves begin valid as an index into the string.
    text.erase(end);
    text.erase(0, begin);
}

void ToLower(std::string& text)
{
    for (char& c : text)
        c = AsciiLower(c);
}

bool IsNumber(std::string_view text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return true;
}
