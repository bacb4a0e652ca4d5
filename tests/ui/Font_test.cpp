// Bitmap fonts: the description grammar, loading the font list, and texts built into quads.

#include "tests/TestSupport.h"

#include "core/RefObject.h"
#include "scene/RenderObject.h"
#include "ui/FontManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
// A header, then `glyphLines` (one per cell).
std::string Description(const std::string& glyphLines, const char* firstKey = "width")
{
    return std::string(firstKey) + "\t256\nheight\t128\nx\t16\ny\t12\n" + glyphLines;
}

class FontTest : public CPScratchDirTest
{
protected:
    void TearDown() override
    {
        CollectDeletedObjects();
        CPScratchDirTest::TearDown();
    }
};

TEST_F(FontTest, GlyphGrammar)
{
    // Cells 0-3 of row 0: "space" with 4, a quote (glyph lines keep quotes), an empty field, 'A' with 10;
    // then 'A' again in cell 4: the later definition wins.
    RefPtr<SPFont> font = MakeRef<SPFont>();
    ASSERT_EQ(ParseFontDescription(Description("space\t4\n\"\t3\n\t5\nB\t10\nA\t10\n"), *font),
              PFontParse::kOk);
    EXPECT_FLOAT_EQ(font->advance[uint8_t{' '}], 6.0f);
    EXPECT_FLOAT_EQ(font->advance[uint8_t{'"'}], 5.0f);
    EXPECT_FLOAT_EQ(font->advance[uint8_t{'B'}], 12.0f);
    EXPECT_FLOAT_EQ(font->glyphs[uint8_t{'B'}].uLeft, 0.1875f);
    EXPECT_FLOAT_EQ(font->glyphs[uint8_t{'B'}].uRight, 0.234375f);
    EXPECT_FLOAT_EQ(font->glyphs[uint8_t{'A'}].uLeft, 0.25f);
    EXPECT_FLOAT_EQ(font->glyphs[uint8_t{'A'}].vBottom, 12.0f / 128.0f);
    EXPECT_FLOAT_EQ(font->lineHeight, 12.0f);
    EXPECT_FLOAT_EQ(font->advance[uint8_t{'Z'}], 0.0f);

    // Row 1 starts at line 21.
    std::string rows;
    for (int i = 0; i < 16; ++i)
        rows += "x\t1\n";
    ASSERT_EQ(ParseFontDescription(Description(rows + "\xC0\t8\n"), *font), PFontParse::kOk);
    EXPECT_FLOAT_EQ(font->glyphs[0xC0].vTop, 12.0f / 128.0f);
    EXPECT_FLOAT_EQ(font->glyphs[0xC0].uLeft, 0.0f);
}

TEST_F(FontTest, BadHeaders)
{
    RefPtr<SPFont> font = MakeRef<SPFont>();
    for (const std::string& text : {Description("", "Width"), std::string("width\t256\nheight\t128\nx\t16\n"),
                                    std::string("height\t128\nwidth\t256\nx\t16\ny\t12\n"), std::string()})
        EXPECT_EQ(ParseFontDescription(text, *font), PFontParse::kBadHeader) << text;
    // Numbers that are no numbers read as 0 and divide nothing by zero.
    ASSERT_EQ(ParseFontDescription("width\tnan\nheight\t-\nx\t16\ny\t12\nA\t1e39\nB\t-7\n", *font),
              PFontParse::kOk);
    EXPECT_FLOAT_EQ(font->glyphs[uint8_t{'A'}].uRight, 0.0f);
}

TEST_F(FontTest, LoadingStopsAtABadHeader)
{
    WriteDiskFile("Data/Fonts/fonts.dat", "first\n// a comment\nmissing\nbad\nlast\n");
    WriteDiskFile("Data/Fonts/first.fnt", Description("A\t4\n"));
    WriteDiskFile("Data/Fonts/bad.fnt", Description("A\t4\n", "Width"));
    WriteDiskFile("Data/Fonts/last.fnt", Description("A\t4\n"));
    CPFontManager fonts;
    fonts.LoadFonts();
    EXPECT_NE(fonts.FindFont("first"), nullptr);
    EXPECT_EQ(fonts.FindFont("First"), nullptr);
    EXPECT_EQ(fonts.FindFont("last"), nullptr);
    bool reported = false;
    for (const auto& [channel, message] : log)
        reported = reported || (channel == 3 && message.find("bad.fnt - ") != std::string::npos);
    EXPECT_TRUE(reported);
}

TEST_F(FontTest, BuildText)
{
    WriteDiskFile("Data/Fonts/fonts.dat", "f\n");
    WriteDiskFile("Data/Fonts/f.fnt", Description("A\t10\nB\t4\n"));
    CPFontManager fonts;
    fonts.LoadFonts();
    RefPtr<CPRenderObject> text = MakeRef<CPRenderObject>("text");
    fonts.BuildText(10.5f, 20.5f, "f", text.Get(), "AzB");
    ASSERT_EQ(text->GetVertices().size(), 12u);
    EXPECT_FLOAT_EQ(text->GetVertices()[1].position.x, 22.5f);
    EXPECT_FLOAT_EQ(text->GetVertices()[2].position.y, 32.5f);
    // The undefined 'z' is an empty quad that does not move the pen.
    EXPECT_FLOAT_EQ(text->GetVertices()[4].position.x, 22.5f);
    EXPECT_FLOAT_EQ(text->GetVertices()[5].position.x, 22.5f);
    EXPECT_FLOAT_EQ(text->GetVertices()[9].position.x, 28.5f);
    EXPECT_EQ(text->GetIndices().size(), 18u);
    EXPECT_EQ(text->GetIndices()[17], 11);
    EXPECT_EQ(text->GetWorldVertices().size(), 12u);

    fonts.BuildText(0, 0, "f", text.Get(), "");
    EXPECT_TRUE(text->GetVertices().empty());
    EXPECT_EQ(text->GetMaterial(), fonts.FindFont("f")->material);

    // Past the quads 16-bit indices can address, the text is cut.
    fonts.BuildText(0, 0, "f", text.Get(), std::string(20000, 'A'));
    EXPECT_EQ(text->GetVertices().size(), 4u * CPFontManager::kMaxTextLength);
    EXPECT_EQ(text->GetIndices().back(), 65535);
}

TEST_F(FontTest, UnknownFontDrawsNothingAndSaysSoOnce)
{
    CPFontManager fonts;
    RefPtr<CPRenderObject> text = MakeRef<CPRenderObject>("text");
    fonts.BuildText(0, 0, "nofont", text.Get(), "abc");
    fonts.BuildText(0, 0, "nofont", text.Get(), "abc");
    EXPECT_TRUE(text->GetVertices().empty());
    EXPECT_EQ(text->GetMaterial(), nullptr);
    int warnings = 0;
    for (const auto& [channel, message] : log)
        warnings += channel == 1 && message.find("nofont") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}
// A changed description goes into the font already loaded (texts keep the object they find by name); a
// description that can't be read or has a bad header leaves the font as it was and names the file.
TEST_F(FontTest, AChangedDescriptionIsReadAgainIntoTheLoadedFont)
{
    WriteDiskFile("Data/Fonts/fonts.dat", "f\n");
    WriteDiskFile("Data/Fonts/f.fnt", Description("A\t10\n"));
    CPFontManager fonts;
    fonts.LoadFonts();
    SPFont* font = fonts.FindFont("f");
    ASSERT_NE(font, nullptr);

    WriteDiskFile("Data/Fonts/f.fnt", "width\t256\nheight\t128\nx\t16\ny\t20\nA\t20\n");
    PReloadResult result = fonts.ReloadFile("data\\fonts\\F.fnt");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(fonts.FindFont("f"), font);
    EXPECT_FLOAT_EQ(font->advance[uint8_t{'A'}], 22.0f);
    EXPECT_FLOAT_EQ(font->lineHeight, 20.0f);

    struct PCase
    {
        const char* what;
        const char* file; // null: the file is removed
    };
    const PCase cases[] = {
        {"empty", ""},
        {"truncated in the header", "width\t256\nheight\t1"},
        {"not a description", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"},
        {"missing", nullptr},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.file)
            WriteDiskFile("Data/Fonts/f.fnt", std::string_view(c.file));
        else
            std::filesystem::remove("Data/Fonts/f.fnt");
        result = fonts.ReloadFile("Data\\Fonts\\f.fnt");
        EXPECT_TRUE(result.used);
        EXPECT_NE(result.error.find("Data\\Fonts\\f.fnt: "), std::string::npos) << result.error;
        EXPECT_EQ(fonts.FindFont("f"), font);
        EXPECT_FLOAT_EQ(font->advance[uint8_t{'A'}], 22.0f);
        EXPECT_FLOAT_EQ(font->lineHeight, 20.0f);
    }

    for (const char* path : {"Data\\Fonts\\g.fnt", "Data\\Fonts\\f.tga", "Data\\Textures\\f.fnt", "f.fnt"})
        EXPECT_FALSE(fonts.ReloadFile(path).used) << path;
}

// A changed list loads the fonts it names anew; a bad description among them changes no font.
TEST_F(FontTest, AChangedListLoadsItsNewFonts)
{
    WriteDiskFile("Data/Fonts/fonts.dat", "f\n");
    WriteDiskFile("Data/Fonts/f.fnt", Description("A\t10\n"));
    CPFontManager fonts;
    fonts.LoadFonts();
    SPFont* font = fonts.FindFont("f");

    WriteDiskFile("Data/Fonts/fonts.dat", "f\nnew\nnone\n");
    WriteDiskFile("Data/Fonts/new.fnt", Description("B\t4\n", "Width"));
    PReloadResult result = fonts.ReloadFile("Data\\Fonts\\fonts.dat");
    EXPECT_TRUE(result.used);
    EXPECT_NE(result.error.find("Data\\Fonts\\new.fnt: "), std::string::npos) << result.error;
    EXPECT_EQ(fonts.FindFont("new"), nullptr);

    // A listed font not loaded yet is loaded when its description is fixed, and so is the list's.
    WriteDiskFile("Data/Fonts/new.fnt", Description("B\t4\n"));
    result = fonts.ReloadFile("Data\\Fonts\\new.fnt");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    ASSERT_NE(fonts.FindFont("new"), nullptr);
    EXPECT_FLOAT_EQ(fonts.FindFont("new")->advance[uint8_t{'B'}], 6.0f);
    EXPECT_EQ(fonts.FindFont("f"), font);

    std::filesystem::remove("Data/Fonts/fonts.dat");
    result = fonts.ReloadFile("Data\\Fonts\\fonts.dat");
    EXPECT_NE(result.error.find("Data\\Fonts\\fonts.dat: "), std::string::npos) << result.error;
    EXPECT_EQ(fonts.FindFont("f"), font);
}
} // namespace
