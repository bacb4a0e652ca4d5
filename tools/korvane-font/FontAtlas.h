#pragma once
// Renders a TrueType or OpenType font (or a font of bitmaps only, at the nearest of its own sizes) into a
// bitmap-font atlas: 16 x 10 cells, one character of code page 1251 per cell in the order given, white glyphs
// (with an optional black outline or shadow) on a transparent ground, and the matching font description text.

#include <cstdint>
#include <string>
#include <vector>

enum class PGlyphEffect
{
    kNone,
    kOutline, // a black ring of `effectSize` pixels around each glyph
    kShadow,  // a black copy `effectSize` pixels to the right and down
};

struct PAtlasOptions
{
    std::string fontPath;
    int pixelSize = 16;
    std::vector<uint8_t> characters; // code page 1251 bytes, at most 160, one per cell
    PGlyphEffect effect = PGlyphEffect::kNone;
    int effectSize = 1;
};

struct PFontAtlas
{
    int width = 0;  // texture, a power of two
    int height = 0; // texture, a power of two
    int cellWidth = 0;
    int cellHeight = 0;
    std::vector<uint32_t> pixels;    // width x height, 0xAARRGGBB, top row first
    std::vector<int> glyphWidths;    // per character of the options, in pixels (the engine adds 2)
    std::vector<uint8_t> characters; // as in the options
    int pixelSize = 0;               // drawn at: the size asked for, or the bitmap size chosen
    std::vector<int> fixedSizes;     // a font without outlines: its bitmap sizes in pixels, else none
    std::vector<uint8_t> missing;    // the characters of the options the font has no glyph for
};

// Renders the atlas; false with `error` set when the font can't be read or the options can't be met.
bool RenderFontAtlas(const PAtlasOptions& options, PFontAtlas& atlas, std::string& error);
// What a modder should know of a rendered atlas, a line each (none when the font met the options as they
// are): the bitmap size chosen for the one asked for, and how many characters the font lacks.
std::vector<std::string> AtlasNotes(const PAtlasOptions& options, const PFontAtlas& atlas);
// The font description of the atlas ("width", "height", "x", "y", then one line per cell).
std::string FontDescription(const PFontAtlas& atlas);
