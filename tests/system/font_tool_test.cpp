// korvane-font as a modder runs it: a font rendered into an atlas and its description, which the engine's
// reader takes and dump shows; bad command lines and fonts fail with one line.

#include "tests/system/SystemTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
