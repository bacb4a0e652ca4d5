/*
 * Splits line-based tool input into statements and shapes values for printing. ForEachStatement
 * cuts each line at its first "#", splits the rest with SplitWords and hands each non-empty word
 * list, with its line number, to a callback. The callback can report a bad line through
 * FailAtLine. FormatShortFloat and Printable prepare values for output.
 */
#include "tools/common/TextParse.h"

#include <cstdio>
#include <sstream>
#include <utility>

std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

bool ForEachStatement(const std::string& text,
                      const std::function<bool(const std::vector<std::string>& words, int line)>& statement,
                      int& lastLine)
{
    const size_t start = text.starts_with("\xEF\xBB\xBF") ? 3 : 0; // a UTF-8 byte order mark
    std::istringstream in(text.substr(start));
    std::string line;
    // Reset before reading, so an empty text leaves lastLine at 0 and answers true.
    lastLine = 0;
    while (std::getline(in, line))
    {
        ++lastLine;
        // "a b#c" gives the words a and b. A line holding only a comment or blanks is counted but
        // never passed to the callback.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        const std::vector<std::string> words = SplitWords(line);
        if (!words.empty() && !statement(words, lastLine))
            return false;
    }
    return true;
}

bool FailAtLine(PTextLineError& error, int line, std::string message)
{
    error.line = line;
    error.message = std::move(message);
    return false;
}

std::string FormatShortFloat(float value)
{
    char text[32];
    // -0 == 0, so minus zero prints as "0".
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value == 0.0f ? 0.0f : value));
    return text;
}

std::string Printable(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}
