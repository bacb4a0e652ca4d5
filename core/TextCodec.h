#pragma once
// Code page 1251 <-> UTF-8. Data bytes stay code page 1251 inside the engine; these conversions are for
// the places a person reads text (log file, dialogs, terminal) and for tools that meet UTF-8 file names.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// Every byte maps to a code point; bytes without a character in code page 1251 (0x98) map to U+FFFD.
std::string Cp1251ToUtf8(std::string_view text);

// Converts UTF-8 to code page 1251. Characters without a code page 1251 byte become '?'; when `exact` is
// given it is set to false if any such character (or a malformed sequence) was met.
std::string Utf8ToCp1251(std::string_view text, bool* exact = nullptr);

namespace textcodec_detail
{
// Unicode code points of the bytes 0x80 ... 0xBF (0x98 has no character and maps to U+FFFD);
// 0xC0 ... 0xFF are U+0410 ... U+044F.
inline constexpr char32_t kHighCodePoints[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// Unicode code point of a code page 1251 byte.
constexpr char32_t Cp1251ToCodePoint(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return char32_t(0x410 + (byte - 0xC0));
    return kHighCodePoints[byte - 0x80];
}

// Code page 1251 byte for a Unicode code point, or -1.
constexpr int Cp1251FromCodePoint(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<int>(cp);
    if (cp >= 0x410 && cp <= 0x44F)
        return static_cast<int>(cp - 0x410 + 0xC0);
    if (cp == 0xFFFD)
        return -1;
    for (int i = 0; i < 64; ++i)
        if (kHighCodePoints[i] == cp)
            return 0x80 + i;
    return -1;
}

// Decodes the UTF-8 sequence that starts at text[i] into `cp` and answers its length; answers 0 for a byte
// that can't start a sequence, a sequence cut by the end of the text or a missing continuation byte.
constexpr std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp)
{
    const auto b = static_cast<unsigned char>(text[i]);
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
        return 0;
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k)
    {
        const auto cont = static_cast<unsigned char>(text[i + k]);
        if ((cont & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cont & 0x3F);
    }
    return len;
}

template <std::size_t N> struct Utf8Text
{
    char bytes[N]{};
    constexpr Utf8Text(const char (&s)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = s[i];
    }
};

template <Utf8Text S> constexpr std::array<char, sizeof(S.bytes)> ToCp1251()
{
    std::array<char, sizeof(S.bytes)> out{};
    std::size_t o = 0;
    const std::string_view text(S.bytes, sizeof(S.bytes) - 1); // without the terminating zero
    for (std::size_t i = 0; i < text.size();)
    {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0)
            throw "malformed UTF-8 in a _cp1251 literal";
        const int c = Cp1251FromCodePoint(cp);
        if (c < 0)
            throw "character without a code page 1251 byte in a _cp1251 literal";
        out[o++] = static_cast<char>(c);
        i += len;
    }
    return out;
}

template <Utf8Text S> inline constexpr auto kCp1251 = ToCp1251<S>();
} // namespace textcodec_detail

// "Невозможно загрузить файл - %s"_cp1251 is the code page 1251 form of a UTF-8 source literal, made at
// compile time, so engine messages are written readably and still travel as code page 1251 bytes.
template <textcodec_detail::Utf8Text S> constexpr const char* operator""_cp1251()
{
    return textcodec_detail::kCp1251<S>.data();
}
