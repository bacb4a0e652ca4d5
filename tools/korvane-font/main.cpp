// korvane-font: renders a TrueType, OpenType or bitmap font into a bitmap font (a TGA atlas of 16 x 10 cells
// and its .fnt description) and dumps font descriptions as text.

#include "FontAtlas.h"

#include "core/Numbers.h" // Required for: ParseWholeInteger
#include "core/RefObject.h"
#include "core/TextCodec.h" // Required for: Cp1251ToUtf8
#include "tools/common/Tga.h"
#include "tools/common/ToolMain.h"
#include "ui/FontManager.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The defaults quoted here are repeated in kDefaultFont and kDefaultChars below; a change to one
// must be made in both.
const char kUsage[] =
    "usage: korvane-font build OUTPUT.fnt [options]\n"
    "                          render a font into OUTPUT.fnt and its atlas OUTPUT.tga beside it\n"
    "       korvane-font dump FILE.fnt\n"
    "                          print what a font description defines, character by character\n"
    "       korvane-font --help\n"
    "build options:\n"
    "  --font FILE             TrueType or OpenType font, or a font of bitmaps only (BDF, PCF, ...)\n"
    "                          (default /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)\n"
    "  --size PIXELS           pixel size, 4 to 128 (default 16); a font of bitmaps only is drawn at\n"
    "                          the nearest of its own sizes\n"
    "  --chars RANGES          code page 1251 bytes, one cell each in this order, at most 160: ranges\n"
    "                          A-B or single bytes, in hexadecimal, separated by commas (default\n"
    "                          20-5F,61-7E,C0-FF,A8,B8: printable Latin but the grave accent, Cyrillic,\n"
    "                          Ё and ё)\n"
    "  --outline N             a black outline of N pixels (1 to 4)\n"
    "  --shadow N              a black shadow N pixels to the right and down (1 to 4)\n";

constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Exactly 160 bytes, filling all 16 x 10 cells: 20-5F is 64, 61-7E is 30, C0-FF is 64, plus A8 and
// B8.
constexpr const char* kDefaultChars = "20-5F,61-7E,C0-FF,A8,B8";

// Takes one or two hexadecimal digits of either case, so the value stays 0 to 255; empty or
// three-digit text is refused.
bool ParseHexByte(const std::string& text, int& value)
{
    if (text.empty() || text.size() > 2)
        return false;
    value = 0;
    for (char c : text)
    {
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0)
            return false;
        // "A8" gives 10 * 16 + 8 = 168.
        value = value * 16 + digit;
    }
    return true;
}

// "20-7E,A8": the bytes in order; false for bad text or a byte below 0x20 (lines are trimmed when read, so
// control bytes can't be written as characters).
bool ParseRanges(const std::string& text, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    size_t start = 0;
    // `<=` lets the part after the last comma be read; start then passes the end. Empty text or a
    // trailing comma yields an empty part, which ParseHexByte refuses.
    while (start <= text.size())
    {
        // Without another comma, find gives npos, and min turns it into the end of the text.
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string part = text.substr(start, comma - start);
        const size_t dash = part.find('-');
        int first = 0;
        int last = 0;
        // With a dash both halves must parse, so "41-5A" gives 0x41 to 0x5A; without one the part
        // is a single byte.
        if (dash == std::string::npos
                ? !ParseHexByte(part, first)
                : !ParseHexByte(part.substr(0, dash), first) || !ParseHexByte(part.substr(dash + 1), last))
            return false;
        if (dash == std::string::npos)
            last = first;
        // Refuses reversed ranges such as "5A-41". A byte listed twice takes two cells. The
        // 160-byte limit is left to RenderFontAtlas.
        if (first < 0x20 || last < first)
            return false;
        for (int c = first; c <= last; ++c)
            bytes.push_back(static_cast<uint8_t>(c));
        start = comma + 1;
    }
    return !bytes.empty();
}

// ParseWholeInteger enforces min and max, so the cast to int keeps the value for the small bounds
// used here. `value` is untouched on failure.
bool ParseSmall(const std::string& text, long long min, long long max, int& value)
{
    long long parsed = 0;
    if (!ParseWholeInteger(text, min, max, parsed))
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Truncates an existing file. The stream state after the write reports a failure to open or to
// write.
bool WriteFile(const std::filesystem::path& path, const void* bytes, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// Options may come in any order, and the first word not starting with "--" is the output. A
// repeated option keeps its last value, and --outline and --shadow replace each other.
int Build(const PToolArgs& args)
{
    PAtlasOptions options;
    options.fontPath = kDefaultFont;
    std::string chars = kDefaultChars;
    std::string output;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // An option with no value after it falls through to the "unknown or incomplete" error.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--font" && hasValue)
            options.fontPath = args[++i];
        else if (arg == "--size" && hasValue)
        {
            if (!ParseSmall(args[++i], 4, 128, options.pixelSize))
                return BadUsage("--size takes 4 to 128");
        }
        else if (arg == "--chars" && hasValue)
            chars = args[++i];
        else if ((arg == "--outline" || arg == "--shadow") && hasValue)
        {
            options.effect = arg == "--outline" ? PGlyphEffect::kOutline : PGlyphEffect::kShadow;
            if (!ParseSmall(args[++i], 1, 4, options.effectSize))
                return BadUsage(arg + " takes 1 to 4");
        }
        else if (!arg.starts_with("--") && output.empty())
            output = arg;
        else
            return BadUsage("unknown or incomplete option " + arg);
    }
    if (output.empty())
        return BadUsage("build needs OUTPUT.fnt");
    // Parsed after the loop, so only the last --chars counts, and the default goes through the
    // same parser.
    if (!ParseRanges(chars, options.characters))
        return BadUsage("--chars takes hexadecimal bytes 20 to FF, as A-B or A, separated by commas");

    PFontAtlas atlas;
    std::string error;
    if (!RenderFontAtlas(options, atlas, error))
        return Fail(error);
    // Notes are warnings only; the build goes on.
    for (const std::string& note : AtlasNotes(options, atlas))
        Warn(note);
    const std::filesystem::path fnt(output);
    std::filesystem::path tga = fnt;
    // "fonts/big.fnt" gives "fonts/big.tga"; an output without an extension gets ".tga" appended.
    tga.replace_extension(".tga");
    const std::string description = FontDescription(atlas);
    // The atlas is written before the description, so a failed atlas write leaves no new .fnt.
    if (!WriteTgaFile(tga.string(), atlas.width, atlas.height, atlas.pixels))
        return Fail("cannot write " + tga.string());
    if (!WriteFile(fnt, description.data(), description.size()))
        return Fail("cannot write " + fnt.string());
    return 0;
}

int Dump(const PToolArgs& args)
{
    if (args.size() != 1)
        return BadUsage("dump takes one FILE.fnt");
    std::string text;
    if (!ReadWholeFile(args[0], text))
        return Fail("cannot read " + args[0]);
    RefPtr<SPFont> font = MakeRef<SPFont>();
    if (ParseFontDescription(text, *font) != PFontParse::kOk)
        return Fail(args[0] +
                    ": the header must be the lines width, height, x and y, each with a tab and a number");
    std::printf("line height %g\n", static_cast<double>(font->lineHeight));
    std::printf("code  char  advance  uLeft     vTop      uRight    vBottom\n");
    for (int c = 0; c < 256; ++c)
    {
        // Skips bytes whose advance, uRight and vBottom are all zero, treating them as not defined
        // by the description.
        if (font->advance[c] == 0.0f && font->glyphs[c].uRight == 0.0f && font->glyphs[c].vBottom == 0.0f)
            continue;
        const char byte = static_cast<char>(c);
        // A space is shown as the word, control bytes as blank, and other bytes converted from
        // code page 1251 to UTF-8.
        const std::string shown = c == ' '   ? "space"
                                  : c < 0x20 ? ""
                                             : Cp1251ToUtf8(std::string_view(&byte, 1));
        const PGlyphRect& g = font->glyphs[c];
        std::printf("0x%02X  %-5s %7g  %-9g %-9g %-9g %g\n", c, shown.c_str(),
                    static_cast<double>(font->advance[c]), static_cast<double>(g.uLeft),
                    static_cast<double>(g.vTop), static_cast<double>(g.uRight),
                    static_cast<double>(g.vBottom));
    }
    // The reference is released before CollectDeletedObjects runs, so this function no longer
    // holds the font when objects are collected.
    font = nullptr;
    CollectDeletedObjects();
    return 0;
}
} // namespace

// Dispatches on the first word to Build or Dump; both accept any argument count and check it
// themselves.
int main(int argc, char** argv)
{
    return RunCommands(
        {"korvane-font", kUsage}, argc, argv,
        {{"build", PToolCommand::kAnyArguments, Build}, {"dump", PToolCommand::kAnyArguments, Dump}});
}
