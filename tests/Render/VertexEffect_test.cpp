/*
 * Exercises the vertex effects that CreateVertexEffect makes from a name and parameter strings. It
 * covers how the factory rejects bad names, counts and numbers and what it logs, then fade,
 * flicker, moving texture and animated texture over simulated frames, effects applied in place one
 * after another, and Clone. Effects take the frame length from the global g_deltaTime, so the
 * fixture's Apply sets it before running an effect on one vertex, and each call moves the effect's
 * state on by that many seconds. SetUp seeds the random generator and routes log lines into `log`;
 * TearDown detaches the observer and zeroes the frame time.
 */
#include "Render/VertexEffect.h"

#include "core/GlobalTimer.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
class VertexEffectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed seed makes the flicker test's 2000 random frames the same on every run, so its
        // bounds checks can't pass or fail by chance.
        SeedRandom(1234);
        // The observer captures `this`, so TearDown must clear it before the fixture goes; each
        // entry keeps the channel so the factory test can check that messages arrive on
        // kLogFormat.
        LogSetObserver([this](int channel, const std::string& text) { log.push_back({channel, text}); });
    }
    void TearDown() override
    {
        LogSetObserver(nullptr);
        // g_deltaTime is global state read by every effect; left set, the last frame length would
        // advance effects in later tests.
        g_deltaTime = 0.0f;
    }

    // Applies `effect` to one vertex after a frame of `seconds`.
    static PVertex Apply(CPVertexEffect& effect, float seconds, PVertex v = Vertex())
    {
        g_deltaTime = seconds;
        PVertex out;
        // Source and destination are separate here; the list test passes one buffer as both.
        effect.Apply(&out, &v, 1);
        return out;
    }
    // Every field has a distinct value, so a test can tell which fields an effect replaces (fade
    // rewrites diffuse 0x11223344) and which it passes through (position.z 3, tex1.x 0.5, tex0.y
    // 1).
    static PVertex Vertex()
    {
        PVertex v;
        v.position = {1, 2, 3};
        v.diffuse = 0x11223344u;
        v.tex0 = {1.0f, 1.0f};
        v.tex1 = {0.5f, 0.5f};
        return v;
    }

    std::vector<std::pair<int, std::string>> log;
};

TEST_F(VertexEffectTest, FactoryChecksNamesCountsAndNumbers)
{
    // Expected messages are held as UTF-8; the log receives them in CP1251, so each logged line
    // goes through Cp1251ToUtf8 before the comparison.
    const std::string countAnim = "Неправильное количество параметров для эффекта анимированнях текстур\n";
    const std::string animFirst = "Эффект анимарованных текстур: первый параметр должен быть целым числом\n";
    const std::string animSecond = "Эффект анимарованных текстур: второй параметр должен быть целым числом\n";
    const std::string animThird =
        "Эффект анимарованных текстур: третий параметр должен быть действительным числом\n";
    const std::string countFlick = "Неправильное количество параметров для мерцания\n";
    const std::string flickFirst = "Эффект мерцания: первый параметр должен быть действительным числом\n";
    const std::string flickSecond = "Эффект мерцания: второй параметр должен быть целым числом\n";
    const std::string flickThird = "Эффект мерцания: третий параметр должен быть целым числом\n";
    const std::string countMoving = "Неправильное количество параметров для движущейся текстуры\n";
    const std::string movingFirst =
        "Эффект движущейся текстуры: первый параметр должен быть действительным числом\n";
    const std::string movingSecond =
        "Эффект движущейся текстуры: второй параметр должен быть действительным числом\n";
    const std::string fadeFirst = "Эффект растворения: первый параметр должен быть действительным числом\n";
    // A case with an empty message expects nothing logged at all, which covers the fade cases that
    // fail silently and the unknown name "blink".
    const struct
    {
        std::string name;
        std::vector<std::string> parameters;
        bool created;
        std::string message; // UTF-8; empty for none
    } cases[] = {
        {"anim", {"4", "2", "8"}, true, ""},
        {"ANIM", {"1.5", "2", "8"}, true, ""}, // names in any case; "1.5" passes as an integer
        {"anim", {"4"}, false, countAnim},
        {"anim", {"a", "2", "8"}, false, animFirst},
        {"anim", {"4", "b", "8"}, false, animSecond},
        {"anim", {"4", "2", "8x"}, false, animThird},
        {"flick", {"2", "100", "200"}, true, ""},
        {"flick", {"2", "100"}, false, countFlick},
        {"flick", {"f", "100", "200"}, false, flickFirst},
        {"flick", {"2", "1e2", "200"}, false, flickSecond},
        {"flick", {"2", "100", " 200"}, false, flickThird},
        {"movingtex", {"0.5", "0"}, true, ""},
        {"movingtex", {"0.5", "0", "1"}, false, countMoving},
        {"movingtex", {"+1", "0"}, false, movingFirst},
        {"movingtex", {"1", "v"}, false, movingSecond},
        {"fade", {"2"}, true, ""},
        {"fade", {}, false, ""}, // "fade  2": no parameter text at all
        {"fade", {"1", "2"}, false, ""},
        {"fade", {"fast"}, false, fadeFirst},
        {"blink", {"1"}, false, ""},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so a size of one means exactly this case's message.
        log.clear();
        const bool created = CreateVertexEffect(c.name, c.parameters) != nullptr;
        EXPECT_EQ(created, c.created) << c.name;
        if (c.message.empty())
            EXPECT_TRUE(log.empty()) << c.name;
        else
        {
            ASSERT_EQ(log.size(), 1u) << c.name;
            EXPECT_EQ(log[0].first, kLogFormat);
            EXPECT_EQ(Cp1251ToUtf8(log[0].second), c.message);
        }
    }
}

TEST_F(VertexEffectTest, FadeTakesAlphaFrom255DownToZeroAndKeepsItThere)
{
    auto fade = CreateVertexEffect("fade", {"85"});
    // At 85 per second from 255, alpha is 170 (0xAA) after one second, 85 (0x55) after two, 0
    // after three and still 0 after four; the colour bytes come out as 0xFFFFFF whatever the input
    // diffuse was.
    const uint32_t expected[] = {0xAAFFFFFFu, 0x55FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
    for (uint32_t colour : expected)
    {
        const PVertex out = Apply(*fade, 1.0f);
        EXPECT_EQ(out.diffuse, colour);
        EXPECT_EQ(out.position.z, 3.0f);
        EXPECT_EQ(out.tex1.x, 0.5f);
    }
    auto opaque = CreateVertexEffect("fade", {"0"});
    EXPECT_EQ(Apply(*opaque, 10.0f).diffuse, 0xFFFFFFFFu);
    // A negative rate would push alpha above 255; the test expects it held at opaque.
    auto rising = CreateVertexEffect("fade", {"-1000"}); // never beyond opaque
    EXPECT_EQ(Apply(*rising, 10.0f).diffuse, 0xFFFFFFFFu);
    // This text overflows a float to infinity; with no time passed the vertex stays opaque, and
    // any time at all takes it to zero.
    auto instant = CreateVertexEffect("fade", {"99999999999999999999999999999999999999999999999"});
    EXPECT_EQ(Apply(*instant, 0.0f).diffuse, 0xFFFFFFFFu); // an infinite rate over no time
    EXPECT_EQ(Apply(*instant, 0.1f).diffuse, 0x00FFFFFFu);
}

TEST_F(VertexEffectTest, FlickerStaysBetweenItsLevelsInGreyWithoutAlpha)
{
    const struct
    {
        std::vector<std::string> parameters;
        uint32_t low, high;
    } cases[] = {
        {{"2", "100", "200"}, 100, 200},
        {{"2", "200", "100"}, 100, 200}, // low above high swings the same way
        {{"7", "0", "255"}, 0, 255},
        {{"3", "300", "44"}, 44, 44}, // 8-bit values: 300 is 44
        {{"99999999999999999999999999999999999999999", "10", "20"}, 10, 20},
    };
    for (const auto& c : cases)
    {
        auto flick = CreateVertexEffect("flick", c.parameters);
        // Started inverted so the first sample sets both.
        uint32_t lowest = 255, highest = 0;
        // 2000 frames of 0.013 s are 26 s of flicker, long enough for levels near both ends to
        // appear with the fixed seed.
        for (int i = 0; i < 2000; ++i)
        {
            const uint32_t colour = Apply(*flick, 0.013f).diffuse;
            const uint32_t level = colour & 0xFF;
            // level × 0x10101 puts the same byte in red, green and blue and zero in alpha: level
            // 100 (0x64) must give 0x00646464.
            EXPECT_EQ(colour, level * 0x10101u) << c.parameters[0];
            lowest = std::min(lowest, level);
            highest = std::max(highest, level);
        }
        EXPECT_GE(lowest, c.low) << c.parameters[1];
        EXPECT_LE(highest, c.high) << c.parameters[1];
        // Only these two cases must reach within 2 of both ends; the single-level 44 case and the
        // overflowing-number case are held to their bounds only.
        if (c.parameters[0] == "2" || c.parameters[0] == "7")
        {
            EXPECT_LE(lowest, c.low + 2) << c.parameters[1];
            EXPECT_GE(highest, c.high - 2) << c.parameters[1];
        }
    }
}

TEST_F(VertexEffectTest, MovingTextureScrollsAndKeepsItsOffsetWithinOne)
{
    auto moving = CreateVertexEffect("movingtex", {"0.5", "0"});
    // The vertex's tex0.x is 1, so the offset is the output minus 1; this first frame sets the
    // baseline for the steps.
    float previous = Apply(*moving, 0.1f).tex0.x - 1.0f;
    for (int i = 0; i < 50; ++i)
    {
        const PVertex out = Apply(*moving, 0.1f);
        const float offset = out.tex0.x - 1.0f;
        EXPECT_GE(offset, 0.0f);
        EXPECT_LE(offset, 1.0f);
        // Each 0.1 s frame at 0.5 per second moves the offset by 0.05 modulo 1; adding 1 before
        // fmod keeps a wrap positive, e.g. going from 0.98 to 0.03 gives fmod(1.05, 1) = 0.05.
        EXPECT_NEAR(std::fmod(offset - previous + 1.0f, 1.0f), 0.05f, 1e-4f);
        EXPECT_EQ(out.tex0.y, 1.0f);
        previous = offset;
    }
    // Rates far outside any sensible range must still leave u inside [1, 2] and v finite.
    auto wild = CreateVertexEffect(
        "movingtex", {"-1000000000000000000000000000000", "99999999999999999999999999999999999999999"});
    const PVertex out = Apply(*wild, 1.0f);
    EXPECT_GE(out.tex0.x, 1.0f);
    EXPECT_LE(out.tex0.x, 2.0f);
    EXPECT_TRUE(std::isfinite(out.tex0.y));
}

TEST_F(VertexEffectTest, AnimatedTexturePicksItsFrameFromTheSheet)
{
    // Times sit 0.001 s past a frame boundary so rounding cannot land on the frame before. At 8
    // frames a second on 4 columns and 2 rows, frame 5 is column 1, row 1, so u = 1 × 0.25 + 0.25
    // = 0.5 and v = 1 × 0.5 + 0.5 = 1; frame 7 is column 3, row 1, so u = 0.75 + 0.25 = 1.
    const struct
    {
        std::vector<std::string> parameters;
        float seconds;
        float u, v; // of a vertex at (1, 1)
    } cases[] = {
        {{"4", "2", "8"},
         5.0f / 8.0f + 0.001f,
         0.5f,
         1.0f}, // frame 5: offsets (0.25, 0.5), scale (0.25, 0.5)
        {{"4", "2", "8"}, 13.0f / 8.0f + 0.001f, 0.5f, 1.0f}, // frame 13 wraps to 5
        {{"0", "0", "8"}, 3.3f, 1.0f, 1.0f},                  // no columns or rows: one frame
        {{"-3", "2", "1"}, 1.5f, 1.0f, 1.0f},                 // one column, two rows: frame 1
        {{"4", "2", "-8"}, 1.0f / 8.0f + 0.001f, 1.0f, 1.0f}, // backwards: frame -1 is 7
    };
    for (const auto& c : cases)
    {
        auto anim = CreateVertexEffect("anim", c.parameters);
        const PVertex out = Apply(*anim, c.seconds);
        EXPECT_FLOAT_EQ(out.tex0.x, c.u)
            << c.parameters[0] << "," << c.parameters[1] << "," << c.parameters[2];
        EXPECT_FLOAT_EQ(out.tex0.y, c.v)
            << c.parameters[0] << "," << c.parameters[1] << "," << c.parameters[2];
    }
    // 10^10 frames in the sheet and an overflowing rate: u must still stay in [0, 1].
    auto huge = CreateVertexEffect("anim", {"100000", "100000", "99999999999999999999999999999999999999999"});
    const PVertex out = Apply(*huge, 1.0f);
    EXPECT_GE(out.tex0.x, 0.0f);
    EXPECT_LE(out.tex0.x, 1.0f);
}

TEST_F(VertexEffectTest, ListAppliesInPlaceAndLaterEffectsReplaceFields)
{
    auto flick = CreateVertexEffect("flick", {"2", "100", "200"});
    auto fade = CreateVertexEffect("fade", {"0"});
    PVertex buffer[2] = {Vertex(), Vertex()};
    g_deltaTime = 0.1f;
    // Flicker leaves alpha zero; fade, applied after it over the same buffer, replaces the whole
    // diffuse with opaque white, so the later effect in a list wins for a field both write.
    flick->Apply(buffer, buffer, 2);
    EXPECT_EQ(buffer[1].diffuse >> 24, 0u);
    fade->Apply(buffer, buffer, 2);
    EXPECT_EQ(buffer[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(buffer[1].position.y, 2.0f);
}

TEST_F(VertexEffectTest, CloneCarriesTheCurrentState)
{
    auto fade = CreateVertexEffect("fade", {"85"});
    Apply(*fade, 1.0f);
    // After one second the fade stands at alpha 0xAA; the copy starts from there, not from 255.
    auto copy = fade->Clone();
    EXPECT_EQ(Apply(*copy, 0.0f).diffuse, 0xAAFFFFFFu);
    EXPECT_EQ(Apply(*copy, 1.0f).diffuse, 0x55FFFFFFu);
    // Advancing the copy by a second left the original at 0xAA: the two share no state.
    EXPECT_EQ(Apply(*fade, 0.0f).diffuse, 0xAAFFFFFFu); // the original goes its own way

    auto anim = CreateVertexEffect("anim", {"4", "2", "8"});
    Apply(*anim, 0.3f);
    auto animCopy = anim->Clone();
    // Both were advanced 0.3 s and then 0.2 s, so they must land on the same frame.
    EXPECT_EQ(Apply(*animCopy, 0.2f).tex0.x, Apply(*anim, 0.2f).tex0.x);
}
} // namespace
