#include "FontAtlas.h"

#include "core/TextCodec.h" // Required for: the code point of each code page 1251 byte

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr int kColumns = 16;
constexpr int kRows = 10;

int NextPowerOfTwo(int value)
{
    int p = 1;
    while (p < value)
        p *= 2;
    return p;
}

struct PFreeType
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~PFreeType()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

// A grey glyph image with its pen offsets.
struct PGlyphImage
{
    int width = 0;
    int height = 0;
    int left = 0;    // from the pen to the first column
    int top = 0;     // from the baseline up to the first row
    int advance = 0; // pixels
    std::vector<uint8_t> coverage;
};

// "8, 10, 12".
std::string SizeList(const std::vector<int>& sizes)
{
    std::string text;
    for (int size : sizes)
        text += (text.empty() ? "" : ", ") + std::to_string(size);
    return text;
}

// The bytes as --chars takes them: "41-5A,A8".
std::string ByteRanges(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char buffer[8];
    for (size_t i = 0; i < bytes.size();)
    {
        size_t end = i + 1;
        while (end < bytes.size() && bytes[end] == bytes[end - 1] + 1)
            ++end;
        if (end - i == 1)
            std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
        else
            std::snprintf(buffer, sizeof buffer, "%02X-%02X", bytes[i], bytes[end - 1]);
        text += (text.empty() ? "" : ",") + std::string(buffer);
        i = end;
    }
    return text;
}

// Copies `bitmap` into `image` as one byte of coverage a pixel, 0 to 255: rows are `pitch` bytes apart
// (upwards when it is negative, from the last row in memory), 1, 2 or 4 bits a pixel pack from the high bit,
// and a colour glyph covers as much as its alpha. False for a pixel mode of none of these kinds or rows too
// short for their pixels.
bool CopyCoverage(const FT_Bitmap& bitmap, PGlyphImage& image)
{
    int bits = 0;
    switch (bitmap.pixel_mode)
    {
    case FT_PIXEL_MODE_MONO:
        bits = 1;
        break;
    case FT_PIXEL_MODE_GRAY2:
        bits = 2;
        break;
    case FT_PIXEL_MODE_GRAY4:
        bits = 4;
        break;
    case FT_PIXEL_MODE_GRAY:
        bits = 8;
        break;
    case FT_PIXEL_MODE_BGRA:
        bits = 32;
        break;
    default:
        return image.width == 0 || image.height == 0;
    }
    if (image.width == 0 || image.height == 0)
        return true;
    const long pitch = bitmap.pitch;
    if (!bitmap.buffer || std::abs(pitch) < (static_cast<long>(image.width) * bits + 7) / 8)
        return false;
    image.coverage.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    const unsigned char* first = bitmap.buffer + (pitch < 0 ? -pitch * (image.height - 1) : 0);
    const unsigned mask = bits >= 8 ? 255u : (1u << bits) - 1;
    for (int y = 0; y < image.height; ++y)
    {
        const unsigned char* row = first + pitch * y;
        for (int x = 0; x < image.width; ++x)
        {
            unsigned value = 0;
            if (bits == 32)
                value = row[4 * x + 3];
            else
            {
                const int bit = x * bits;
                value = (row[bit / 8] >> (8 - bits - bit % 8)) & mask;
            }
            image.coverage[static_cast<size_t>(y * image.width + x)] =
                static_cast<uint8_t>(value * 255 / mask);
        }
    }
    return true;
}

// A font without outlines is drawn at one of its own sizes: the one nearest to `wanted` pixels (the smaller
// of two as near) among those from 4 to 128. False with the end of a message in `error` when it has none.
bool SelectFixedSize(FT_Face face, int wanted, PFontAtlas& atlas, std::string& error)
{
    int best = -1;
    for (int i = 0; i < face->num_fixed_sizes; ++i)
    {
        const FT_Bitmap_Size& size = face->available_sizes[i];
        const int pixels = size.y_ppem > 0 ? static_cast<int>((size.y_ppem + 32) >> 6) : size.height;
        atlas.fixedSizes.push_back(pixels);
        if (pixels < 4 || pixels > 128)
            continue;
        const int distance = std::abs(pixels - wanted);
        const int bestDistance =
            best < 0 ? 0 : std::abs(atlas.fixedSizes[static_cast<size_t>(best)] - wanted);
        if (best < 0 || distance < bestDistance ||
            (distance == bestDistance && pixels < atlas.fixedSizes[static_cast<size_t>(best)]))
            best = i;
    }
    if (atlas.fixedSizes.empty())
    {
        error = " has neither outlines nor bitmap sizes to draw";
        return false;
    }
    if (best < 0)
    {
        error = " has no outlines, and none of its bitmap sizes (" + SizeList(atlas.fixedSizes) +
                " pixels) is from 4 to 128";
        return false;
    }
    if (FT_Select_Size(face, best) != 0)
    {
        error = " can't be set to its bitmap size of " +
                std::to_string(atlas.fixedSizes[static_cast<size_t>(best)]) + " pixels";
        return false;
    }
    atlas.pixelSize = atlas.fixedSizes[static_cast<size_t>(best)];
    return true;
}
// The glyph of each code page 1251 character, 0 for one the font lacks: through the Unicode map FreeType
// picks on its own or, for an X font of an 8-bit code page (KOI8-R, ISO8859-5) that has none, through the
// font's map of that code page, each character converted to it by iconv. `charset` gets the code page of a
// font without a Unicode map when it is known, else "".
std::vector<FT_UInt> GlyphIndices(FT_Face face, const std::vector<uint8_t>& characters, std::string& charset)
{
    charset.clear();
    const char* encoding = nullptr;
    const char* registry = nullptr;
    iconv_t toCharset = reinterpret_cast<iconv_t>(-1);
    if (!face->charmap && face->num_charmaps > 0 && FT_Get_BDF_Charset_ID(face, &encoding, &registry) == 0 &&
        encoding && registry)
    {
        charset = std::string(registry) + "-" + encoding;
        toCharset = iconv_open(charset.c_str(), "UTF-32LE");
        if (toCharset != reinterpret_cast<iconv_t>(-1) && FT_Set_Charmap(face, face->charmaps[0]) != 0)
        {
            iconv_close(toCharset);
            toCharset = reinterpret_cast<iconv_t>(-1);
        }
    }
    std::vector<FT_UInt> glyphs;
    for (uint8_t c : characters)
    {
        const uint32_t codePoint = textcodec_detail::Cp1251ToCodePoint(c);
        if (toCharset == reinterpret_cast<iconv_t>(-1))
        {
            glyphs.push_back(FT_Get_Char_Index(face, codePoint));
            continue;
        }
        char in[4] = {static_cast<char>(codePoint & 0xFF), static_cast<char>((codePoint >> 8) & 0xFF),
                      static_cast<char>((codePoint >> 16) & 0xFF), static_cast<char>(codePoint >> 24)};
        char out[4] = {};
        char* inAt = in;
        char* outAt = out;
        size_t inLeft = sizeof in;
        size_t outLeft = sizeof out;
        iconv(toCharset, nullptr, nullptr, nullptr, nullptr);
        const bool oneByte = iconv(toCharset, &inAt, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1) &&
                             outLeft == sizeof out - 1;
        glyphs.push_back(oneByte ? FT_Get_Char_Index(face, static_cast<uint8_t>(out[0])) : 0);
    }
    if (toCharset != reinterpret_cast<iconv_t>(-1))
        iconv_close(toCharset);
    return glyphs;
}
} // namespace

bool RenderFontAtlas(const PAtlasOptions& options, PFontAtlas& atlas, std::string& error)
{
    if (options.characters.empty() || options.characters.size() > kColumns * kRows)
    {
        error = "between 1 and 160 characters fit the 16 x 10 cells";
        return false;
    }
    if (options.pixelSize < 4 || options.pixelSize > 128)
    {
        error = "the pixel size must be 4 to 128";
        return false;
    }
    PFreeType ft;
    if (FT_Init_FreeType(&ft.library) != 0 ||
        FT_New_Face(ft.library, options.fontPath.c_str(), 0, &ft.face) != 0)
    {
        error = "cannot read the font " + options.fontPath;
        return false;
    }
    atlas.fixedSizes.clear();
    if (FT_IS_SCALABLE(ft.face))
    {
        FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(options.pixelSize));
        atlas.pixelSize = options.pixelSize;
    }
    else if (!SelectFixedSize(ft.face, options.pixelSize, atlas, error))
    {
        error = options.fontPath + error;
        return false;
    }
    std::string charset;
    const std::vector<FT_UInt> glyphs = GlyphIndices(ft.face, options.characters, charset);
    atlas.missing.clear();
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (glyphs[i] == 0)
            atlas.missing.push_back(options.characters[i]);
    if (atlas.missing.size() == options.characters.size())
    {
        error = options.fontPath + " has none of the characters asked for";
        if (!ft.face->charmap)
            error +=
                ": it has no Unicode map" + (charset.empty() ? "" : ", its characters are of " + charset);
        return false;
    }

    const int extra = options.effect == PGlyphEffect::kNone ? 0 : options.effectSize;
    std::vector<PGlyphImage> images;
    int maxAdvance = 0;
    for (const FT_UInt index : glyphs)
    {
        PGlyphImage image;
        if (FT_Load_Glyph(ft.face, index, FT_LOAD_RENDER) == 0)
        {
            const FT_GlyphSlot slot = ft.face->glyph;
            image.width = static_cast<int>(slot->bitmap.width);
            image.height = static_cast<int>(slot->bitmap.rows);
            image.left = slot->bitmap_left;
            image.top = slot->bitmap_top;
            image.advance = static_cast<int>((slot->advance.x + 32) >> 6);
            if (!CopyCoverage(slot->bitmap, image))
            {
                error = options.fontPath + ": a glyph comes in a pixel mode that can't be drawn";
                return false;
            }
        }
        maxAdvance = std::max({maxAdvance, image.advance, image.left + image.width});
        images.push_back(std::move(image));
    }
    const int ascender = static_cast<int>((ft.face->size->metrics.ascender + 63) >> 6);
    const int descender = static_cast<int>((-ft.face->size->metrics.descender + 63) >> 6);

    // The engine draws a quad of the glyph width plus 2 pixels from the cell's left edge and moves the pen
    // on by as much: the written width is the pen advance (with the effect's pixels) less those 2.
    atlas.cellWidth = maxAdvance + 2 + 2 * extra;
    atlas.cellHeight = ascender + descender + 2 * extra;
    atlas.width = NextPowerOfTwo(atlas.cellWidth * kColumns);
    // Only the rows that hold glyphs: a short character list (capitals and digits) needs no room for the
    // empty ones, whose cells the description leaves undefined.
    const int rows = static_cast<int>((options.characters.size() + kColumns - 1) / kColumns);
    atlas.height = NextPowerOfTwo(atlas.cellHeight * rows);
    atlas.pixels.assign(static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height), 0);
    atlas.characters = options.characters;
    atlas.glyphWidths.clear();

    // Coverage of the white glyph and of the black effect, per cell.
    std::vector<uint8_t> white(static_cast<size_t>(atlas.cellWidth * atlas.cellHeight));
    std::vector<uint8_t> black(white.size());
    for (size_t i = 0; i < images.size(); ++i)
    {
        const PGlyphImage& image = images[i];
        std::fill(white.begin(), white.end(), 0);
        std::fill(black.begin(), black.end(), 0);
        const int penX = extra;
        const int baseline = extra + ascender;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const int cx = penX + image.left + x;
                const int cy = baseline - image.top + y;
                if (cx < 0 || cy < 0 || cx >= atlas.cellWidth || cy >= atlas.cellHeight)
                    continue;
                white[static_cast<size_t>(cy * atlas.cellWidth + cx)] =
                    image.coverage[static_cast<size_t>(y * image.width + x)];
            }
        if (options.effect != PGlyphEffect::kNone)
            for (int y = 0; y < atlas.cellHeight; ++y)
                for (int x = 0; x < atlas.cellWidth; ++x)
                {
                    uint8_t value = 0;
                    if (options.effect == PGlyphEffect::kShadow)
                    {
                        const int sx = x - extra;
                        const int sy = y - extra;
                        if (sx >= 0 && sy >= 0)
                            value = white[static_cast<size_t>(sy * atlas.cellWidth + sx)];
                    }
                    else
                    {
                        for (int dy = -extra; dy <= extra; ++dy)
                            for (int dx = -extra; dx <= extra; ++dx)
                            {
                                const int sx = x + dx;
                                const int sy = y + dy;
                                if (sx >= 0 && sy >= 0 && sx < atlas.cellWidth && sy < atlas.cellHeight)
                                    value = std::max(value,
                                                     white[static_cast<size_t>(sy * atlas.cellWidth + sx)]);
                            }
                    }
                    black[static_cast<size_t>(y * atlas.cellWidth + x)] = value;
                }

        const int cellLeft = static_cast<int>(i % kColumns) * atlas.cellWidth;
        const int cellTop = static_cast<int>(i / kColumns) * atlas.cellHeight;
        for (int y = 0; y < atlas.cellHeight; ++y)
            for (int x = 0; x < atlas.cellWidth; ++x)
            {
                const size_t at = static_cast<size_t>(y * atlas.cellWidth + x);
                // White over black: the colour is the white share, the alpha the union of both.
                const unsigned w = white[at];
                const unsigned b = black[at];
                const unsigned alpha = w + b * (255 - w) / 255;
                const unsigned grey = alpha ? w * 255 / alpha : 0;
                atlas.pixels[static_cast<size_t>((cellTop + y) * atlas.width + cellLeft + x)] =
                    (alpha << 24) | (grey << 16) | (grey << 8) | grey;
            }
        atlas.glyphWidths.push_back(std::max(0, image.advance + 2 * extra - 2));
    }
    return true;
}

std::vector<std::string> AtlasNotes(const PAtlasOptions& options, const PFontAtlas& atlas)
{
    std::vector<std::string> notes;
    if (atlas.pixelSize != options.pixelSize)
        notes.push_back(options.fontPath + " has no outlines, only bitmaps of " + SizeList(atlas.fixedSizes) +
                        " pixels: drawn at " + std::to_string(atlas.pixelSize) + ", the nearest to " +
                        std::to_string(options.pixelSize));
    if (!atlas.missing.empty())
        notes.push_back(options.fontPath + " lacks " + std::to_string(atlas.missing.size()) + " of the " +
                        std::to_string(options.characters.size()) + " characters asked for (" +
                        ByteRanges(atlas.missing) + ")");
    return notes;
}

std::string FontDescription(const PFontAtlas& atlas)
{
    std::string text = "width\t" + std::to_string(atlas.width) + "\nheight\t" + std::to_string(atlas.height) +
                       "\nx\t" + std::to_string(atlas.cellWidth) + "\ny\t" +
                       std::to_string(atlas.cellHeight) + "\n";
    for (size_t i = 0; i < atlas.characters.size(); ++i)
    {
        const uint8_t c = atlas.characters[i];
        // Lines are trimmed when read, so a space is written as the word, and code 0 as an empty field.
        if (c == ' ')
            text += "space";
        else if (c != 0)
            text += static_cast<char>(c);
        text += "\t" + std::to_string(atlas.glyphWidths[i]) + "\n";
    }
    return text;
}
