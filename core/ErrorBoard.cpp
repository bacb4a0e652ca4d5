/*
 * Keeps the watch-mode error board as a newest-first list of lines and registers it in
 * g_pErrorBoard. Post merges a repeat into one counted line at the front, ClearFile and Dismiss
 * take lines away, and each actual change bumps the version a drawer compares. The free functions
 * turn lines into text: FormatBoardLine writes one, BoardTextLines fits the newest into a drawer's
 * rows, and TakeMessagePlace splits a file place off the front of a logged message.
 */
#include "core/ErrorBoard.h"

#include "core/Strings.h" // Required for: AsciiLower, AsciiEqualsIgnoreCase

#include <algorithm>
#include <cassert>

CPErrorBoard* g_pErrorBoard = nullptr;

namespace
{
bool SameFile(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // Names are equal only at equal length, comparing each byte after '/' becomes a backslash and
    // A-Z become lower case, so "Data/A.scr" matches "data\a.scr".
    auto fold = [](char c) { return c == '/' ? '\\' : AsciiLower(c); };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}
} // namespace

CPErrorBoard::CPErrorBoard()
{
    assert(!g_pErrorBoard);
    g_pErrorBoard = this;
}

CPErrorBoard::~CPErrorBoard()
{
    if (g_pErrorBoard == this)
        g_pErrorBoard = nullptr;
}

void CPErrorBoard::Post(const std::string& file, int32_t line, const std::string& message)
{
    PBoardLine posted{file, line, message, 1};
    const auto same =
        std::find_if(m_lines.begin(), m_lines.end(),
                     [&](const PBoardLine& shown) {
                         return shown.line == line && shown.message == message && SameFile(shown.file, file);
                     });
    if (same != m_lines.end())
    {
        // The count stops at INT32_MAX instead of wrapping; erasing the old entry lets the repeat
        // go back in at the front.
        posted.count = same->count < INT32_MAX ? same->count + 1 : same->count;
        m_lines.erase(same);
    }
    m_lines.insert(m_lines.begin(), std::move(posted));
    // The back holds the oldest line, so a 51st distinct error drops it.
    if (m_lines.size() > kMaxLines)
        m_lines.resize(kMaxLines);
    ++m_version;
}

void CPErrorBoard::ClearFile(const std::string& file)
{
    const auto removed =
        std::erase_if(m_lines, [&](const PBoardLine& shown) { return SameFile(shown.file, file); });
    // Only an actual removal bumps the version, so reloading a file that had no errors leaves a
    // drawer's cache valid.
    if (removed)
        ++m_version;
}

void CPErrorBoard::Dismiss()
{
    if (m_lines.empty())
        return;
    m_lines.clear();
    ++m_version;
}

std::string FormatBoardLine(const PBoardLine& line)
{
    std::string text = line.file;
    if (line.line > 0)
        text += ":" + std::to_string(line.line);
    text += ": " + line.message;
    if (line.count > 1)
        text += " (x" + std::to_string(line.count) + ")";
    return text;
}

namespace
{
std::string FitLine(std::string text, int32_t maxWidth,
                    const std::function<int32_t(std::string_view)>& measure)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    if (measure(text) <= maxWidth)
        return text;
    const std::string_view ellipsis = "...";
    // Widths add up one byte at a time until the ellipsis would no longer fit, which keeps the
    // longest prefix within maxWidth.
    const int32_t room = maxWidth - measure(ellipsis);
    int32_t width = 0;
    size_t kept = 0;
    for (; kept < text.size(); ++kept)
    {
        width += measure(std::string_view(&text[kept], 1));
        if (width > room)
            break;
    }
    text.resize(kept);
    return text + std::string(ellipsis);
}
} // namespace

std::vector<std::string> BoardTextLines(const std::vector<PBoardLine>& lines, int32_t rows, int32_t maxWidth,
                                        const std::function<int32_t(std::string_view)>& measure)
{
    std::vector<std::string> texts;
    if (lines.empty())
        return texts;
    // The hint takes a row, and "... and N more" another when not every line fits.
    size_t shown = lines.size();
    // With 10 lines and 6 rows, 11 > 6 holds, so 4 lines show, then "... and 6 more", then the
    // hint. With 3 lines and 4 rows, all 3 fit beside the hint.
    if (static_cast<int64_t>(shown) + 1 > rows)
        shown = static_cast<size_t>(std::max<int64_t>(int64_t{rows} - 2, 0));
    for (size_t i = 0; i < shown; ++i)
        texts.push_back(FitLine(FormatBoardLine(lines[i]), maxWidth, measure));
    if (shown < lines.size())
        texts.push_back(
            FitLine("... and " + std::to_string(lines.size() - shown) + " more", maxWidth, measure));
    texts.push_back(FitLine(kBoardHint, maxWidth, measure));
    return texts;
}

int32_t TakeMessagePlace(std::string_view place, std::string_view& message)
{
    if (message.size() <= place.size() || !AsciiEqualsIgnoreCase(message.substr(0, place.size()), place) ||
        message[place.size()] != ':')
        return 0;
    std::string_view text = message.substr(place.size() + 1);
    // Nine digits at most: the number fits, and a longer run of digits is not a line.
    size_t digits = 0;
    int32_t number = 0;
    while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9')
        number = number * 10 + (text[digits++] - '0');
    int32_t line = 0;
    if (digits > 0 && digits < text.size() && text[digits] == ':')
    {
        line = number;
        text.remove_prefix(digits + 1);
    }
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    message = text;
    return line;
}
