/*
 * Tests the text form of level files. ParseLevelText turns statements into PLevelFile records, and
 * FormatLevelText prints records back as text. WriteLevelFile's bytes judge a round trip: text
 * printed from a level must parse back into records that write the same bytes. The helpers repeat
 * the game loader's steps on stored transforms, so placements and light directions are checked as
 * the game would see them rather than as raw numbers. A table of bad lines pins down each
 * failure's line number and exact message.
 */
#include "tools/korvane-level/LevelText.h"

#include "files/FileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
std::vector<uint8_t> Bytes(const PLevelFile& level)
{
    // Only the writer's buffer is compared, so two levels match exactly when WriteLevelFile
    // produces identical bytes for them.
    CPFileWriter writer("unused");
    WriteLevelFile(writer, level);
    return writer.GetBuffer();
}

PLevelFile Parse(const std::string& text)
{
    PLevelFile level;
    PTextLineError error;
    // A failed parse is reported with its line and message, but the level is still returned, so
    // the checks that follow fail on it as well.
    EXPECT_TRUE(ParseLevelText(text, level, error)) << error.line << ": " << error.message;
    return level;
}

void ExpectNear(const PMatrix& a, const PMatrix& b)
{
    // Each of the 16 elements is compared with a tolerance of 1e-5, since the stored columns and
    // the trigonometry both go through floats.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), 1e-5f) << r << "," << c;
}

// The level loader's own steps, as the game takes the records.
PMatrix LoaderPlacement(const float stored[12])
{
    // Rebuilds the matrix from the twelve stored floats and applies the loader's quaternion
    // rotation after it.
    return MatrixFromFileColumns(stored) * MatrixRotationQuaternion({1.0f, 0.0f, 0.0f, 0.0f});
}

PVector3 LoaderLightDirection(const float stored[12])
{
    const PMatrix m = MatrixFromFileColumns(stored);
    const PVector3 a = Vec3TransformCoord({0, 0, 0}, m);
    const PVector3 b = Vec3TransformCoord({0, 0, -1}, m);
    // The direction is the transformed origin minus the transformed (0, 0, -1), with X taken the
    // other way round from Y and Z, as the loader does; "direction 0.6 0 -0.8" must come back as
    // 0.6, 0, -0.8.
    return {a.x - b.x, b.y - a.y, b.z - a.z};
}

TEST(LevelText, StatementsBecomeTheRecordsTheLoaderPlacesWhereTheTextSays)
{
    // The text covers a trailing # comment, a quoted name with a blank, scale given as one number
    // or three, a raw matrix, a CRLF ending, X Y-only segment points and spline keywords out of
    // order.
    const PLevelFile level = Parse("# a level\n"
                                   "light 4080C0 direction 0.6 0 -0.8\n"
                                   "object rock at 2 -30 1 ypr 30 10 -20 scale 1.5  # a comment\n"
                                   "object \"big rock\" at 0 0 0 scale 1 2 3\n"
                                   "object rock matrix 1 0 0  0 1 0  0 0 1  4 5 6\n"
                                   "end -200\n"
                                   "spline enemy count 5 spacing 1.5 speed 3 mode aim phase 0.25 loop\n"
                                   "    segment 2 -30 1  3 -28 2  4 -26 3  6 -24 4\n"
                                   "    segment 6 -24  7 -22  8 -20  9 -18\r\n"
                                   "spline enemy count 0 speed 0.00001 spacing 0 phase 100 mode 7\n"
                                   "    segment 0 0  0 0  0 0  0 0\n");
    ASSERT_TRUE(level.hasLight);
    EXPECT_EQ(level.lightCount, 1);
    EXPECT_EQ(level.light.colour, 0x4080C0u);
    const PVector3 direction = LoaderLightDirection(level.light.transform);
    EXPECT_NEAR(direction.x, 0.6f, 1e-6f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-6f);
    EXPECT_NEAR(direction.z, -0.8f, 1e-6f);

    ASSERT_EQ(level.objects.size(), 4u);
    EXPECT_EQ(level.objects[0].name, "rock");
    // ypr takes degrees. The expected placement is scale, then yaw-pitch-roll, then translation,
    // multiplied in that order.
    const float r = kPi / 180.0f;
    ExpectNear(LoaderPlacement(level.objects[0].transform),
               MatrixScaling(1.5f, 1.5f, 1.5f) * MatrixRotationYawPitchRoll(30 * r, 10 * r, -20 * r) *
                   MatrixTranslation(2, -30, 1));
    EXPECT_EQ(level.objects[1].name, "big rock");
    ExpectNear(LoaderPlacement(level.objects[1].transform), MatrixScaling(1, 2, 3));
    // The nine rotation numbers are the identity, so only the last three, the translation 4 5 6,
    // remain.
    ExpectNear(LoaderPlacement(level.objects[2].transform), MatrixTranslation(4, 5, 6));
    // The loader takes the end marker's stored Y as it stands.
    EXPECT_EQ(level.objects[3].name, "endlevel");
    // Element (3, 1) holds the translation's Y.
    EXPECT_EQ(MatrixFromFileColumns(level.objects[3].transform)(3, 1), -200.0f);

    ASSERT_EQ(level.splines.size(), 2u);
    const PSplineRecord& spline = level.splines[0];
    // The header joins name, count, spacing, speed, mode number and phase with "-": "aim" becomes
    // 2, and "loop" with no number becomes 1.
    EXPECT_EQ(spline.header, "enemy-5-1.5-3-2-0.25");
    EXPECT_EQ(spline.loop, 1);
    ASSERT_EQ(spline.segments.size(), 2u);
    // Stored as start, end, first control, second control, each with X negated.
    const PSplineSegmentRecord& s = spline.segments[0];
    // The text gives start, first control, second control, end: start (2, -30, 1) is stored as -2,
    // and end X 6 as -6.
    EXPECT_EQ(s.start.x, -2.0f);
    EXPECT_EQ(s.start.y, -30.0f);
    EXPECT_EQ(s.start.z, 1.0f);
    EXPECT_EQ(s.end.x, -6.0f);
    EXPECT_EQ(s.control1.x, -3.0f);
    EXPECT_EQ(s.control2.x, -4.0f);
    EXPECT_EQ(s.control2.z, 3.0f);
    EXPECT_EQ(spline.segments[1].end.y, -18.0f);
    // A segment written as X Y pairs gets Z 0.
    EXPECT_EQ(spline.segments[1].end.z, 0.0f);
    // Numbers in the header never carry an exponent: "-" separates the fields.
    EXPECT_EQ(level.splines[1].header, "enemy-0-0-0.00001-7-100");
    EXPECT_EQ(level.splines[1].loop, 0);
}

TEST(LevelText, BadLinesAreNamedWithWhatIsWrong)
{
    // The literal holds a zero byte inside the name; taking sizeof minus 1 drops only the
    // terminator, so the zero stays in the std::string.
    static const char kZeroInName[] = "object \"ro\0ck\" stored 1 0 0 0 0 1 0 0 0 0 1 0";
    struct PCase
    {
        std::string text;
        int line;
        const char* message;
    } const cases[] = {
        {"frob 1", 1, "unknown statement \"frob\" (light, object, end, spline or segment)"},
        {"\n\nobject rock at 1 2", 3, "\"at\" needs 3 numbers"},
        {"object rock at 1 2 x", 1, "\"x\" is not a number"},
        {"object rock at 1 2 nan", 1, "\"nan\" is not a number"},
        {"object rock at 1 2 1e39", 1, "\"1e39\" is not a number"},
        {"object rock.rdf at 0 0 0", 1, "write the definition name without \".rdf\" (the game adds it)"},
        {"object endlevel at 0 0 0", 1, "the end marker is written \"end Y\""},
        {"object rock at 0 0 0 scale 1 2", 1, "\"scale\" takes one number or three"},
        {"object rock at 0 0 0 scale 0", 1, "a scale of 0 flattens the object"},
        {"object rock at 0 0 0 ypr 1 2 3 ypr 1 2 3", 1, "\"ypr\" is given twice"},
        {"object rock at 0 0 0 spin 1", 1, "unknown object part \"spin\" (ypr or scale after the position)"},
        {"object rock matrix 1 0 0 0 1 0 0 0 1 0 0", 1, "\"matrix\" needs 12 numbers"},
        {"object \"rock at 0 0 0", 1, "a double quote that is not closed"},
        {"light 12345 direction 0 0 1", 1,
         "\"light\" needs a colour RRGGBB in hex, then \"direction X Y Z\" or \"stored\" and 12 numbers"},
        {"light FFFFFF direction 0 0 0", 1, "the light's direction is zero"},
        {"light FFFFFF direction 0 0 1\nlight FFFFFF direction 0 0 1", 2,
         "a second light (the first is on line 1)"},
        {"end -10\nend -20", 2, "a second end marker (the first is on line 1)"},
        {"segment 0 0 0 0 0 0 0 0", 1, "\"segment\" before the first \"spline\""},
        {"spline en-emy count 1 spacing 1 speed 1 mode 1 phase 0", 1,
         "a spline's definition name can't hold \"-\", blanks or zero bytes (\"-\" separates the header)"},
        {"spline enemy count 1 spacing -1 speed 1 mode 1 phase 0", 1,
         "\"-1\" is not a number of 0 or more (\"-\" separates the header)"},
        {"spline enemy count 1.5 spacing 1 speed 1 mode 1 phase 0", 1,
         "the clone count must be a whole number, 0 or more"},
        {"spline enemy count 1 spacing 1 speed 1 mode sideways phase 0", 1,
         "the mode must be follow, aim, aimslow, fixed or a whole number, 0 or more"},
        {"spline enemy count 1 spacing 1 speed 1 mode 1", 1, "the spline needs its \"phase\""},
        {"spline enemy count 1 spacing 1 speed 1 mode 1 phase 0 loop x", 1,
         "\"loop\" takes nothing or a whole number, and ends the line"},
        {"spline enemy count 1 spacing 1 speed 1 mode 1 phase 0\n\nspline enemy count 1 spacing 1 speed 1 "
         "mode 1 phase 0\nsegment 0 0 0 0 0 0 0 0",
         1, "the spline has no \"segment\" lines"},
        {"spline enemy count 1 spacing 1 speed 1 mode 1 phase 0\n  segment 0 0 0 0 0 0 0 0\n  segment 1 2 3",
         3,
         "\"segment\" takes four points: start, first control, second control and end, each X Y Z (12 "
         "numbers) or X Y (8 numbers, Z 0)"},
        {"spline enemy count 1 spacing 1 speed 1 mode 1 phase 0", 1, "the spline has no \"segment\" lines"},
        {std::string(kZeroInName, sizeof(kZeroInName) - 1), 1,
         "a definition name can't hold a zero byte or a line break"},
    };
    for (const PCase& c : cases)
    {
        PLevelFile level;
        PTextLineError error;
        EXPECT_FALSE(ParseLevelText(c.text, level, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.message, c.message) << c.text;
    }
}

TEST(LevelText, EveryRecordIsPrintedSoThatItBuildsTheSameBytes)
{
    // Records the plain statements can't say take their stored forms.
    PLevelFile odd;
    // The colour has its top byte set, and the transform has arbitrary values, so no "direction"
    // statement can express this light.
    odd.lightCount = 1;
    odd.hasLight = true;
    odd.light.colour = 0xFF102030;
    for (int i = 0; i < 12; ++i)
        odd.light.transform[i] = 0.5f * static_cast<float>(i);
    float identity[12];
    MatrixToFileColumns(PMatrix{}, identity);
    PLevelObject player{"player", {}};
    std::copy(identity, identity + 12, player.transform);
    PLevelObject offMarker{"endlevel", {}};
    StoreEndMarker(-90.0f, offMarker.transform);
    // Changing one stored element moves the end marker off the form "end Y" writes, so it must
    // print in its stored form.
    offMarker.transform[3] = 2.0f;
    PLevelObject sheared{"rock", {}};
    StoreObjectPlacement(MatrixTranslation(1, 2, 3), sheared.transform);
    // The added shear can't be written with at, ypr and scale.
    sheared.transform[4] = 0.25f;
    PLevelObject mirrored{"rock", {}};
    StoreObjectPlacement(MatrixScaling(-1, 1, 1), mirrored.transform);
    PLevelObject plusZero{"rock", {}};
    std::copy(identity, identity + 12, plusZero.transform); // +0 where the tool would store -0
    // The record with an empty name must also survive the round trip.
    odd.objects = {player, offMarker, sheared, mirrored, plusZero, PLevelObject{"", {}}};
    PSplineRecord loose;
    // The blanks around "-" mean the header can't be rebuilt from its fields, so it prints as a
    // quoted stored header (checked below).
    loose.header = "enemy - 3 - 2 - 1 - 1 - 0";
    loose.loop = 7;
    loose.segments.push_back({{0.0f, 1.0f, -0.0f}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    PSplineRecord named = loose;
    // This header does split into fields: the name "stored", mode 2 printed as "aim", and loop 1
    // printed as a bare "loop".
    named.header = "stored-1-2-3-2-0.5";
    named.loop = 1;
    odd.splines = {loose, named};

    PLevelFile planned = Parse("light FFFFFF direction 0.3 -0.4 -1\n"
                               "object rock at 1 -2 3 ypr 45 -30 60 scale 0.75\n"
                               "object rock at 1 -2 3 ypr 90 0 0 scale 1 2 3\n"
                               "object \"my #1 rock\" at -0.1 0.2 1e-7\n"
                               "end -120\n"
                               "spline enemy count 4 spacing 2 speed 3 mode fixed phase 0.1 loop 2\n"
                               "segment 0 0 0  1 1 1  2 2 2  3 3 3\n");

    for (const PLevelFile* level : {&odd, &planned})
    {
        std::string text;
        // Text is printed from each level, parsed back, and the bytes written for the two must be
        // identical.
        EXPECT_TRUE(FormatLevelText(*level, text));
        PLevelFile again;
        PTextLineError error;
        ASSERT_TRUE(ParseLevelText(text, again, error)) << error.line << ": " << error.message << "\n"
                                                        << text;
        EXPECT_EQ(Bytes(again), Bytes(*level)) << text;
        if (level == &planned)
        {
            EXPECT_NE(text.find("object rock at 1 -2 3 ypr 45 -30 60 scale 0.75\n"), std::string::npos)
                << text;
            // A value of 1e-7 is printed without an exponent, as 0.0000001.
            EXPECT_NE(text.find("object \"my #1 rock\" at -0.1 0.2 0.0000001\n"), std::string::npos) << text;
            EXPECT_NE(text.find("spline enemy count 4 spacing 2 speed 3 mode fixed phase 0.1 loop 2\n"),
                      std::string::npos)
                << text;
        }
        else
        {
            EXPECT_NE(text.find("spline stored \"enemy - 3 - 2 - 1 - 1 - 0\" loop 7\n"), std::string::npos)
                << text;
            EXPECT_NE(text.find("spline stored count 1 spacing 2 speed 3 mode aim phase 0.5 loop\n"),
                      std::string::npos)
                << text;
        }
    }

    // What the text can't hold is left out and said so.
    PLevelFile broken;
    broken.objects = {PLevelObject{"a\"b", {}}, PLevelObject{"rock", {}}};
    broken.objects[1].transform[0] = std::numeric_limits<float>::quiet_NaN();
    std::string text;
    // A name holding a double quote, and a NaN in a transform, make FormatLevelText return false.
    // Each such record is left out with a comment naming it, counted from 1.
    EXPECT_FALSE(FormatLevelText(broken, text));
    EXPECT_NE(text.find("# LEFT OUT: object record 1, whose name holds a double quote or a line break\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("# LEFT OUT: object record 2, whose transform holds a number that is not finite\n"),
              std::string::npos)
        << text;
}
} // namespace
