#pragma once
// The line-based text inputs of the content tools: one statement a line, words parted by blanks, "#" starts
// a comment. A parser stops at the first bad line and names it in a PTextLineError. Also the small pieces of
// the text the tools print.

#include "core/TextUtil.h" // Required for: PTextLineError

#include <functional>
#include <string>
#include <vector>

// The words of `line`, parted by whitespace.
std::vector<std::string> SplitWords(const std::string& line);

// Calls `statement` with the words and the number (1 for the first) of each line of `text` that has words
// once its comment is cut off; a UTF-8 byte order mark at the start is skipped. Stops at the first call that
// answers false and answers false then. `lastLine` ends as the number of the last line read.
bool ForEachStatement(const std::string& text,
                      const std::function<bool(const std::vector<std::string>& words, int line)>& statement,
                      int& lastLine);

// Fills `error` with the line and the message; answers false, so that a parser can `return FailAtLine(...)`.
bool FailAtLine(PTextLineError& error, int line, std::string message);

// A float as "%g" prints it (six significant digits, so that small rounding noise does not show), with
// "0" for minus zero.
std::string FormatShortFloat(float value);

// `text` with its control characters (bytes below 0x20, and 0x7F) as '?': names from untrusted files would
// otherwise drive the terminal they are printed to.
std::string Printable(std::string text);
