#include "FontAtlas.h"

#include "core/TextCodec.h" // Required for: the code point of each code page 1251 byte

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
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
    FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(options.pixelSize));

    const int extra = options.effect == PGlyphEffect::kNone ? 0 : options.effectSize;
    std::vector<PGlyphImage> images;
    int maxAdvance = 0;
    for (uint8_t c : options.characters)
    {
        PGlyphImage image;
        const FT_UInt index = FT_Get_Char_Index(ft.face, textcodec_detail::Cp1251ToCodePoint(c));
        if (FT_Load_Glyph(ft.face, index, FT_LOAD_RENDER) == 0)
        {
            const FT_GlyphSlot slot = ft.face->glyph;
            image.width = static_cast<int>(slot->bitmap.width);
            image.height = static_cast<int>(slot->bitmap.rows);
            image.left = slot->bitmap_left;
            image.top = slot->bitmap_top;
            image.advance = static_cast<int>((slot->advance.x + 32) >> 6);
            image.coverage.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    image.coverage[static_cast<size_t>(y * image.width + x)] =
                        slot->bitmap.buffer[y * slot->bitmap.pitch + x];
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
