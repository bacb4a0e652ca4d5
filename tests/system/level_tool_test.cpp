// korvane-level as a modder runs it: build a level from its text, dump it, build the dump again, and meet bad
// input and files that are no level files, draw its map. The demo game carries the level the tool built.

#include "tests/system/SystemTest.h"

#include "files/FileReader.h"
#include "game/LevelFile.h"
#include "Render/Device/ImageLoad.h" // Required for: DecodePng

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace systemtest;

namespace
{
const char kLevelText[] = "# a small level\n"
                          "light FFC080 direction 0.6 0 -0.8\n"
                          "object rock at 2 -30 -1 ypr 30 0 200 scale 1.5\n"
                          "object \"big rock\" at -6 -12 -3 scale 1 2 3\n"
                          "object bonus matrix 1 0 0  0 1 0  0.5 0 1  0 -4 0\n"
                          "end -120\n"
                          "spline enemy count 5 spacing 1.5 speed 3 mode follow phase 0.25\n"
                          "    segment 2 -30  3 -28  4 -26  6 -24\n"
                          "    segment 6 -24 1  7 -22 1  8 -20 1  9 -18 1\n"
                          "spline enemy count 3 spacing 2 speed 4 mode aimslow phase 0 loop\n"
                          "    segment -1 0  1 1  2 2  3 3\n";

const char kLevel[] = "korvane-level";

int CountLines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

PLevelFile ReadLevel(const std::string& bytes)
{
    CPFileReader reader("level");
    reader.LoadFromMemory(bytes.data(), bytes.size());
    PLevelFile level;
    EXPECT_TRUE(ReadLevelFile(reader, level));
    return level;
}

// The build test's statement lines reappear in the dump, so a change in the dump's spelling of any
// statement, spacing included, shows up here.
TEST(LevelTool, BuildDumpAndBuildAgainGiveTheSameBytes)
{
    CPScratchDir dir;
    WriteFile(dir / "level.txt", kLevelText);
    const PRunResult build = RunProgram(Binary(kLevel), {"build", dir / "level.txt", dir / "level.lev"});
    ASSERT_EQ(build.status, 0) << build.err;
    // A successful build is silent on both streams.
    EXPECT_EQ(build.out + build.err, "");

    const PRunResult dump = RunProgram(Binary(kLevel), {"dump", dir / "level.lev"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    // The dump opens with its own count comment in place of the source's comment: four object
    // records (the three objects and the end marker; the light is not counted) and two splines.
    // Then it repeats every statement of the source line for line, down to the double blanks
    // between segment points.
    EXPECT_EQ(dump.out, "# level: 4 object records, 2 splines\n"
                        "light FFC080 direction 0.6 0 -0.8\n"
                        "object rock at 2 -30 -1 ypr 30 0 200 scale 1.5\n"
                        "object \"big rock\" at -6 -12 -3 scale 1 2 3\n"
                        "object bonus matrix 1 0 0  0 1 0  0.5 0 1  0 -4 0\n"
                        "end -120\n"
                        "spline enemy count 5 spacing 1.5 speed 3 mode follow phase 0.25\n"
                        "    segment 2 -30  3 -28  4 -26  6 -24\n"
                        "    segment 6 -24 1  7 -22 1  8 -20 1  9 -18 1\n"
                        "spline enemy count 3 spacing 2 speed 4 mode aimslow phase 0 loop\n"
                        "    segment -1 0  1 1  2 2  3 3\n");

    WriteFile(dir / "again.txt", dump.out);
    ASSERT_EQ(RunProgram(Binary(kLevel), {"build", dir / "again.txt", dir / "again.lev"}).status, 0);
    // Building the dump again must give the very same bytes, so the text form keeps everything the
    // binary holds.
    EXPECT_EQ(ReadFile(dir / "again.lev"), ReadFile(dir / "level.lev"));

    // What the game reads: spline points mirrored in X and stored as start, end, control 1, control 2; the
    // end marker's Y as it stands; the objects in the order written.
    const PLevelFile level = ReadLevel(ReadFile(dir / "level.lev"));
    ASSERT_EQ(level.splines.size(), 2u);
    // The header joins name, count, spacing, speed, mode and phase with '-'; mode follow is
    // written as 1.
    EXPECT_EQ(level.splines[0].header, "enemy-5-1.5-3-1-0.25");
    EXPECT_EQ(level.splines[0].loop, 0);
    EXPECT_EQ(level.splines[1].loop, 1);
    // Worked from the first segment's text 2 -30, 3 -28, 4 -26, 6 -24: start x -2 and end x -6
    // (the fourth point), control1 -3 and control2 -4 (the second and third points), each with X
    // negated and Y kept.
    const PSplineSegmentRecord& first = level.splines[0].segments[0];
    EXPECT_EQ(first.start.x, -2.0f);
    EXPECT_EQ(first.start.y, -30.0f);
    EXPECT_EQ(first.end.x, -6.0f);
    EXPECT_EQ(first.control1.x, -3.0f);
    EXPECT_EQ(first.control2.x, -4.0f);
    // The looped spline's first point -1 mirrors to 1.
    EXPECT_EQ(level.splines[1].segments[0].start.x, 1.0f);
    ASSERT_EQ(level.objects.size(), 4u);
    EXPECT_EQ(level.objects[1].name, "big rock");
    EXPECT_EQ(level.objects[3].name, "endlevel");
    // The end statement becomes an object named endlevel whose value sits in transform element 7.
    EXPECT_EQ(level.objects[3].transform[7], -120.0f);
    EXPECT_EQ(level.light.colour, 0xFFC080u);
}

TEST(LevelTool, BadInputIsOneLineNamingTheLineAndNoFile)
{
    struct PCase
    {
        const char* text;
        const char* error; // after "korvane-level: <path>:"
    } cases[] = {
        {"light FFFFFF direction 0 0 -1\n\nobject rock at 1 2\n", "3: \"at\" needs 3 numbers"},
        {"spline enemy count 2 spacing 1 speed 1 mode 1 phase 0\nspline enemy count 2 spacing 1 speed 1 mode "
         "1 "
         "phase 0\n  segment 0 0 1 1 2 2 3 3\n",
         "1: the spline has no \"segment\" lines"},
        {"end -10\nobject rock at 0 0 0 scale 0\n", "2: a scale of 0 flattens the object"},
        {"# fine\nspline en-emy count 2 spacing 1 speed 1 mode 1 phase 0\n",
         "2: a spline's definition name can't hold \"-\", blanks or zero bytes (\"-\" separates the header)"},
        {"dance\n", "1: unknown statement \"dance\" (light, object, end, spline or segment)"},
    };
    // Each case gets its own directory, so a file left by an earlier case can neither satisfy nor
    // spoil the FileExists check.
    for (const PCase& c : cases)
    {
        CPScratchDir dir;
        WriteFile(dir / "bad.txt", c.text);
        const PRunResult run = RunProgram(Binary(kLevel), {"build", dir / "bad.txt", dir / "bad.lev"});
        // Bad input exits with 1; the usage test expects 2 for wrong arguments.
        EXPECT_EQ(run.status, 1) << c.text;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "korvane-level: " + (dir / "bad.txt") + ":" + c.error + "\n");
        // A failed build must leave no partial output file.
        EXPECT_FALSE(FileExists(dir / "bad.lev")) << c.text;
    }
}

TEST(LevelTool, FilesThatAreNoLevelFilesAreRefusedInOneLine)
{
    CPScratchDir dir;
    WriteFile(dir / "level.txt", kLevelText);
    ASSERT_EQ(RunProgram(Binary(kLevel), {"build", dir / "level.txt", dir / "level.lev"}).status, 0);
    const std::string bytes = ReadFile(dir / "level.lev");
    // cut drops the last 7 bytes of a good level. Empty, text and cut files all end before their
    // announced records and get the same message as lying.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""},
        {"text", "this is no level file\n"},
        {"cut", bytes.substr(0, bytes.size() - 7)},
        // No light, then two billion objects announced.
        {"lying", std::string("\0\0\0\0\xFF\xFF\xFF\x7F", 8)},
    };
    // The map refuses what the dump refuses, in the same words, and writes no picture.
    const std::vector<std::vector<std::string>> commands = {{"dump"}, {"preview", dir / "map.png"}};
    // Both dump and preview run over every malformed file and must refuse it identically.
    for (const std::vector<std::string>& command : commands)
    {
        const auto run = [&](const std::string& file)
        {
            std::vector<std::string> args = command;
            // The input path goes right after the subcommand, so preview's output path stays last:
            // preview FILE map.png.
            args.insert(args.begin() + 1, file);
            return RunProgram(Binary(kLevel), args);
        };
        for (const auto& [name, content] : files)
        {
            WriteFile(dir / name, content);
            const PRunResult refused = run(dir / name);
            EXPECT_EQ(refused.status, 1) << command[0] << " " << name;
            EXPECT_EQ(refused.out, "") << command[0] << " " << name;
            EXPECT_EQ(refused.err, "korvane-level: " + (dir / name) +
                                       ": not a level file: its data ends before the records its counts "
                                       "announce\n")
                << command[0] << " " << name;
        }

        // A whole level followed by bytes that belong to nothing: refused before anything is printed.
        WriteFile(dir / "long", bytes + "tail");
        // The appended word tail is 4 bytes, the count the message reports.
        const PRunResult tail = run(dir / "long");
        EXPECT_EQ(tail.status, 1) << command[0];
        EXPECT_EQ(tail.out, "") << command[0];
        EXPECT_EQ(tail.err, "korvane-level: " + (dir / "long") +
                                ": not a level file: 4 bytes after the last spline are not part of it\n")
            << command[0];

        // A file that does not exist is checked only for status 1 and a one-line error, not for
        // exact wording.
        const PRunResult missing = run(dir / "nothing.lev");
        EXPECT_EQ(missing.status, 1) << command[0];
        EXPECT_EQ(CountLines(missing.err), 1) << command[0] << ": " << missing.err;
        // No preview run in this test gets a valid level, so map.png must never appear.
        EXPECT_FALSE(std::filesystem::exists(dir / "map.png")) << command[0];
    }
}

TEST(LevelTool, PreviewDrawsThePathsAndTheEndWhereTheyAre)
{
    // One straight formation across y = -20 and the end marker at -40. The map spans x -5 ... 5 and y -40 ...
    // -20 with 2 units around, rounded out to tens: x -10 ... 10, y -50 ... -10, at 8 pixels a unit, after a
    // 40-pixel ruler on the left and 8 pixels above.
    CPScratchDir dir;
    WriteFile(dir / "level.txt", "end -40\n"
                                 "spline dart count 3 spacing 1 speed 2 mode fixed phase 0\n"
                                 "    segment -5 -20  -2 -20  2 -20  5 -20\n");
    ASSERT_EQ(RunProgram(Binary(kLevel), {"build", dir / "level.txt", dir / "level.lev"}).status, 0);
    const PRunResult preview = RunProgram(Binary(kLevel), {"preview", dir / "level.lev", dir / "map.png"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(preview.out + preview.err, "");

    const std::string png = ReadFile(dir / "map.png");
    PImage image;
    std::string error;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), image, &error)) << error;
    // Width: a 40-pixel ruler, plus 20 units at 8 pixels, plus one closing column, gives 201.
    EXPECT_EQ(image.width, 40 + 20 * 8 + 1);
    // Height: 8 above, plus 40 units at 8 pixels, plus one closing row, plus 8 more, gives 337.
    EXPECT_EQ(image.height, 8 + 40 * 8 + 1 + 8);
    const auto pixel = [&](float x, float y)
    {
        // Maps a level point to its byte offset at four bytes a pixel. For the end marker probe
        // (3, -40): row 8 + 10*8 = 88 and column 40 + 13*8 = 144.
        const size_t at = (static_cast<size_t>(8 + (y + 50) * 8) * image.width + 40 + (x + 10) * 8) * 4;
        return std::vector<int>{image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
    };
    // Colour of empty map area; a probe counts as drawn whenever its RGB differs from it.
    const std::vector<int> background = {0x14, 0x14, 0x1E};
    struct PProbe
    {
        const char* what;
        float x, y;
        bool drawn;
    };
    const PProbe probes[] = {
        {"the path", 3, -20, true},          {"the path's start", -5, -20, true},
        {"the end marker", 3, -40, true},    {"the empty middle", 0, -30, false},
        {"the empty corner", 8, -12, false},
    };
    for (const PProbe& probe : probes)
        EXPECT_EQ(pixel(probe.x, probe.y) != background, probe.drawn) << probe.what;
    // The end marker is red.
    const std::vector<int> end = pixel(3, -40);
    // Red here means the red channel is more than twice green and more than twice blue.
    EXPECT_GT(end[0], 2 * end[1]);
    EXPECT_GT(end[0], 2 * end[2]);
}

TEST(LevelTool, HelpAndUsage)
{
    const PRunResult help = RunProgram(Binary(kLevel), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(Contains(help.out, "usage: korvane-level build INPUT.txt OUTPUT")) << help.out;
    // Too few arguments and no arguments both exit with 2, the usage status, distinct from 1 for
    // bad input.
    EXPECT_EQ(RunProgram(Binary(kLevel), {"build", "only-one"}).status, 2);
    EXPECT_EQ(RunProgram(Binary(kLevel), {}).status, 2);
}

TEST(LevelTool, DemoGameCarriesItsLevelsAsTheToolBuiltThem)
{
    CPScratchDir dir;
    // Unpacks the demo archive so its levels can be compared byte for byte with fresh builds from
    // the level sources.
    const PRunResult extract =
        RunProgram(Binary("korvane-pack"), {"extract", Binary("game/korvane.dat"), dir / "game"});
    ASSERT_EQ(extract.status, 0) << extract.err;
    for (const std::string name : {"level1", "level2", "level3"})
    {
        SCOPED_TRACE(name);
        const std::string packed = ReadFile(dir / ("game/Data/Levels/" + name + ".lev"));
        ASSERT_FALSE(packed.empty());
        ASSERT_EQ(RunProgram(Binary(kLevel),
                             {"build", std::string(KORVANE_SOURCE_DIR) + "/content/Levels/" + name + ".txt",
                              dir / (name + ".lev")})
                      .status,
                  0);
        // A level rebuilt from its source must equal the packed one exactly.
        EXPECT_EQ(ReadFile(dir / (name + ".lev")), packed);

        // A light, scenery, bonuses of each kind, the end marker, formations in every orientation mode and a
        // boss as the last formation (the level ends when it is destroyed).
        const PLevelFile level = ReadLevel(packed);
        EXPECT_TRUE(level.hasLight);
        // Counts the objects whose names begin with prefix; rfind at position 0 tests only the
        // start of the name.
        const auto count = [&](const std::string& prefix)
        {
            return std::count_if(level.objects.begin(), level.objects.end(),
                                 [&](const PLevelObject& object)
                                 { return object.name.rfind(prefix, 0) == 0; });
        };
        EXPECT_GE(count("rock") + count("girder") + count("crystal"), 10);
        EXPECT_GE(count("sky"), 1);
        for (const char* bonus : {"bonus_armor", "bonus_weapon", "bonus_life"})
            EXPECT_GE(count(bonus), 1) << bonus;
        EXPECT_EQ(count("endlevel"), 1);
        std::set<std::string> modes;
        for (const PSplineRecord& spline : level.splines)
            modes.insert(spline.header.substr(spline.header.rfind('-', spline.header.rfind('-') - 1) + 1, 1));
        // Each level must use all four modes, 0 to 3.
        EXPECT_EQ(modes, (std::set<std::string>{"0", "1", "2", "3"}));
        ASSERT_FALSE(level.splines.empty());
        // The last spline's header must start with boss.
        EXPECT_EQ(level.splines.back().header.rfind("boss", 0), 0u) << level.splines.back().header;
    }
}
} // namespace
