// korvane-font as a modder runs it: a font rendered into an atlas and its description, which the engine's
// reader takes and dump shows; bad command lines and fonts fail with one line.

#include "tests/system/SystemTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace systemtest;

namespace
{
int CountLines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(FontTool, BuildsAtlasAndDescriptionThatDumpShows)
{
    CPScratchDir dir;
    const PRunResult build = RunProgram(Binary("korvane-font"), {"build", dir / "f.fnt", "--size", "12"});
    ASSERT_EQ(build.status, 0) << build.err;
    const std::string fnt = ReadFile(dir / "f.fnt");
    // The header, then one line per default character: 0x20-0x7E less the grave accent, 0xC0-0xFF, Ё, ё.
    EXPECT_EQ(fnt.substr(0, 6), "width\t");
    EXPECT_EQ(CountLines(fnt), 4 + 160);
    EXPECT_NE(fnt.find("\nspace\t"), std::string::npos);
    EXPECT_NE(fnt.find("\n\xC0\t"), std::string::npos);
    EXPECT_NE(fnt.find("\n\xA8\t"), std::string::npos);
    EXPECT_EQ(fnt.find("\n`\t"), std::string::npos);

    // A TGA of the size the description gives, 32 bits, top row first.
    const std::string tga = ReadFile(dir / "f.tga");
    ASSERT_GT(tga.size(), 18u);
    const int width = uint8_t(tga[12]) | uint8_t(tga[13]) << 8;
    const int height = uint8_t(tga[14]) | uint8_t(tga[15]) << 8;
    EXPECT_EQ(fnt.substr(0, fnt.find('\n')), "width\t" + std::to_string(width));
    EXPECT_EQ(tga.size(), 18u + size_t(width) * size_t(height) * 4);

    const PRunResult dump = RunProgram(Binary("korvane-font"), {"dump", dir / "f.fnt"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("0xC0  А"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("0x41  A"), std::string::npos) << dump.out;
    EXPECT_EQ(CountLines(dump.out), 2 + 160);

    // An outline makes every glyph 2 pixels wider.
    ASSERT_EQ(
        RunProgram(Binary("korvane-font"), {"build", dir / "o.fnt", "--size", "12", "--outline", "1"}).status,
        0);
    const std::string outlined = ReadFile(dir / "o.fnt");
    const auto widthOf = [](const std::string& text, const std::string& glyph)
    {
        const size_t at = text.find("\n" + glyph + "\t");
        return std::stoi(text.substr(at + glyph.size() + 2));
    };
    EXPECT_EQ(widthOf(outlined, "A"), widthOf(fnt, "A") + 2);
}

// A font of bitmaps only, as X ships them, written as BDF text: PIXEL_SIZE `pixels`, characters of the code
// page `registry`-`encoding`, 6 rows above the baseline and 2 below, the space and at `letter` an "A" 10
// pixels wide (two bytes a row, so that a row read with the wrong length or its bits read as bytes shows)
// that fills the whole 8 rows of its cell.
std::string BitmapFont(int pixels, const std::string& registry, const std::string& encoding, int letter)
{
    const std::string size = std::to_string(pixels);
    return "STARTFONT 2.1\nFONT -fixture-a-medium-r-normal--" + size + "-80-75-75-c-100-" + registry + "-" +
           encoding + "\nSIZE " + size + " 75 75\nFONTBOUNDINGBOX 10 8 0 -2\nSTARTPROPERTIES 5\nPIXEL_SIZE " +
           size + "\nFONT_ASCENT 6\nFONT_DESCENT 2\nCHARSET_REGISTRY \"" + registry +
           "\"\nCHARSET_ENCODING \"" + encoding + "\"\nENDPROPERTIES\nCHARS 2\n" +
           "STARTCHAR space\nENCODING 32\nSWIDTH 500 0\nDWIDTH 4 0\nBBX 0 0 0 0\nBITMAP\nENDCHAR\n" +
           "STARTCHAR A\nENCODING " + std::to_string(letter) +
           "\nSWIDTH 1000 0\nDWIDTH 11 0\nBBX 10 8 0 -2\nBITMAP\n" +
           "C000\nA000\n9000\n8800\n8400\n8200\n8140\nFFC0\nENDCHAR\nENDFONT\n";
}

// The first cell of a korvane-font atlas, a row of text a pixel row: '#' where the alpha is at least half.
std::vector<std::string> FirstCell(const std::string& tga, int cellWidth, int cellHeight)
{
    std::vector<std::string> rows;
    if (tga.size() < 18)
        return rows;
    const size_t width = uint8_t(tga[12]) | uint8_t(tga[13]) << 8;
    for (int y = 0; y < cellHeight; ++y)
    {
        std::string row;
        for (int x = 0; x < cellWidth; ++x)
        {
            const size_t alpha = 18 + (size_t(y) * width + size_t(x)) * 4 + 3;
            row += alpha < tga.size() && uint8_t(tga[alpha]) >= 128 ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// A font without outlines is drawn at its own size, the nearest to the one asked for, its 1-bit rows read
// whole; a font that can't give the characters or a size from 4 to 128 is refused with one line.
TEST(FontTool, BitmapFontsDrawAtTheirOwnSizeOrFailWithOneLine)
{
    CPScratchDir dir;
    WriteFile(dir / "8.bdf", BitmapFont(8, "ISO10646", "1", 'A'));
    WriteFile(dir / "200.bdf", BitmapFont(200, "ISO10646", "1", 'A'));
    // Cyrillic А is 0xB0 in ISO8859-5, 0xC0 in code page 1251, and U+0410.
    WriteFile(dir / "cyrillic.bdf", BitmapFont(8, "ISO8859", "5", 0xB0));
    WriteFile(dir / "own.bdf", BitmapFont(8, "FontSpecific", "0", 'A'));
    const std::vector<std::string> letterA = {
        "##...........", "#.#..........", "#..#.........", "#...#........",
        "#....#.......", "#.....#......", "#......#.#...", "##########...",
    };
    const struct
    {
        std::string font;
        std::string size;
        std::string chars;
        int status;
        std::string message; // on stderr; "" for none
    } cases[] = {
        {"8.bdf", "8", "41,20", 0, ""},
        {"8.bdf", "16", "41,20", 0,
         "8.bdf has no outlines, only bitmaps of 8 pixels: drawn at 8, the nearest to 16"},
        {"8.bdf", "4", "41,20", 0,
         "8.bdf has no outlines, only bitmaps of 8 pixels: drawn at 8, the nearest to 4"},
        {"8.bdf", "8", "41,42,20,C0-C1", 0, "8.bdf lacks 3 of the 5 characters asked for (42,C0-C1)"},
        {"8.bdf", "8", "C0-FF", 1, "8.bdf has none of the characters asked for\n"},
        {"cyrillic.bdf", "8", "C0,20", 0, ""},
        {"cyrillic.bdf", "8", "41-42", 1, "cyrillic.bdf has none of the characters asked for\n"},
        {"own.bdf", "8", "41,20", 1, "has no Unicode map, its characters are of FontSpecific-0\n"},
        {"200.bdf", "16", "41,20", 1,
         "200.bdf has no outlines, and none of its bitmap sizes (200 pixels) is from 4 to 128\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.font + " at " + c.size + " for " + c.chars);
        const std::string out = dir / "out.fnt";
        std::remove(out.c_str());
        const PRunResult run = RunProgram(Binary("korvane-font"), {"build", out, "--font", dir / c.font,
                                                                   "--size", c.size, "--chars", c.chars});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.message.empty())
            EXPECT_EQ(run.err, "");
        else
        {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_EQ(CountLines(run.err), 1) << run.err;
            EXPECT_EQ(run.err.rfind("korvane-font: ", 0), 0u) << run.err;
        }
        if (c.status != 0)
        {
            EXPECT_FALSE(FileExists(out));
            continue;
        }
        // The cell is the font's 8 rows high and the advance (11) plus 2 wide, the letter's width that less
        // 2; the "A" fills the cell from the top left, row for row.
        const std::string fnt = ReadFile(out);
        const std::string cell = "\nx\t13\ny\t8\n";
        const size_t at = fnt.find(cell);
        ASSERT_NE(at, std::string::npos) << fnt;
        EXPECT_EQ(fnt.substr(at + cell.size() + 1, 3), "\t9\n") << fnt;
        EXPECT_EQ(FirstCell(ReadFile(dir / "out.tga"), 13, 8), letterA);
    }
}

TEST(FontTool, BadInputFailsWithOneLine)
{
    CPScratchDir dir;
    WriteFile(dir / "bad.fnt", "Width\t256\nheight\t256\nx\t16\ny\t16\nA\t4\n");
    const struct
    {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"build", dir / "a.fnt", "--chars", "10-7E"}, 2}, // control bytes can't be written as characters
        {{"build", dir / "a.fnt", "--chars", "20-FF"}, 1}, // 224 characters for 160 cells
        {{"build", dir / "a.fnt", "--size", "0"}, 2},
        {{"build", dir / "a.fnt", "--font", dir / "none.ttf"}, 1},
        {{"dump", dir / "bad.fnt"}, 1},
        {{"dump", dir / "none.fnt"}, 1},
        {{"paint"}, 2},
    };
    for (const auto& c : cases)
    {
        const PRunResult run = RunProgram(Binary("korvane-font"), c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << run.err;
        EXPECT_EQ(run.err.rfind("korvane-font: ", 0), 0u) << run.err;
    }
    EXPECT_FALSE(FileExists(dir / "a.fnt"));
}
} // namespace
