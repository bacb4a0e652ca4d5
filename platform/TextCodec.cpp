/*
 * Converts between single-byte text and UTF-8. Bytes below 0x80 pass through both ways, bytes from
 * 0xC0 map by an offset, and the rest go through a table. The reverse decodes each UTF-8 sequence
 * and writes '?' for anything it can't map.
 */
#include "platform/TextCodec.h"

namespace
{
// Writes one to three bytes, so it covers code points below 0x10000; 0x410 becomes 0xD0 0x90.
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
    out.reserve(text.size() * 2);
    for (const char c : text)
    {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else if (b >= 0xC0)
            AppendUtf8(out, 0x410 + (b - 0xC0));
        else
            AppendUtf8(out, textcodec_detail::kHighCodePoints[b - 0x80]);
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
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        std::size_t len = 1;
        if (b < 0x80)
            cp = b;
        else if ((b & 0xE0) == 0xC0)
            cp = b & 0x1F, len = 2;
        else if ((b & 0xF0) == 0xE0)
            cp = b & 0x0F, len = 3;
        else if ((b & 0xF8) == 0xF0)
            cp = b & 0x07, len = 4;
        else
            len = 0;
        // A bad lead byte, a cut-off sequence or a bad continuation byte gives one '?' and moves
        // on by one byte, so the next byte is tried as a lead.
        bool valid = len != 0 && i + len <= text.size();
        for (std::size_t k = 1; valid && k < len; ++k)
        {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80)
                valid = false;
            cp = (cp << 6) | (cont & 0x3F);
        }
        if (!valid)
        {
            out += '?';
            ok = false;
            ++i;
            continue;
        }
        const int c = textcodec_detail::Cp1251FromCodePoint(cp);
        // A negative answer means the code point has no single byte.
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
