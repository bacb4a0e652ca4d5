/*
 * Converts between code page 1251 and UTF-8 through the header's tables, one character at a time.
 * ASCII bytes pass through unchanged in both directions.
 */
#include "core/TextCodec.h"

namespace
{
// Writes 1 to 3 bytes; no table code point reaches 0x10000. For example, U+0410 takes the two-byte
// branch: 0xC0|0x10 = 0xD0, then 0x80|0x10 = 0x90.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
} // namespace

std::string Cp1251ToUtf8(std::string_view text)
{
    std::string out;
    // Each high byte grows to two or three bytes.
    out.reserve(text.size() * 2);
    for (const char c : text)
    {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            AppendUtf8(out, textcodec_detail::Cp1251ToCodePoint(b));
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view text, bool* exact)
{
    std::string out;
    out.reserve(text.size());
    bool ok = true;
    std::size_t i = 0;
    while (i < text.size())
    {
        char32_t cp = 0;
        const std::size_t len = textcodec_detail::DecodeUtf8(text, i, cp);
        if (len == 0)
        {
            // One '?' per bad byte, then the next byte is tried as a new start.
            out += '?';
            ok = false;
            ++i;
            continue;
        }
        const int c = textcodec_detail::Cp1251FromCodePoint(cp);
        if (c < 0)
        {
            out += '?';
            ok = false;
        }
        else
            out += static_cast<char>(c);
        i += len;
    }
    if (exact)
        *exact = ok;
    return out;
}
