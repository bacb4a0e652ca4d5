#pragma once
// Small text helpers used together with the line reader and the splitter. Whitespace here is exactly tab,
// line feed, carriage return and space; other control bytes (vertical tab, form feed) are ordinary text.

#include <string>
#include <string_view>

// A bad line of a text input: its number (1 for the first line) and what is wrong.
struct PTextLineError
{
    int line = 0;
    std::string message;
};

// Whether `c` is one of the four bytes Trim removes.
inline bool IsTrimSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Removes tab, LF, CR and space from both ends of `text`, in place.
void Trim(std::string& text);
// Lower-cases the letters A-Z in place; every other byte (code page 1251 letters included) stays as it is.
void ToLower(std::string& text);
// True when every character is a digit, '-' or '.'; the order is not checked ("1-2." is a number) and an
// empty text answers true.
bool IsNumber(std::string_view text);
