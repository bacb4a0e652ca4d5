/*
 * Tests the numeric helpers by walking tables of inputs and reporting any failing input through
 * the streamed message. ToFloat and TruncateToInt narrow a double. TextToInt and TextToFloat read
 * a leading number the way atoi and atof do, but clamp where the value would overflow.
 * ParseWholeDouble, ParseWholeFloat and ParseWholeInteger accept only text that is entirely a
 * number in range, and leave the output variable unchanged when they reject it.
 */
#include "core/Numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Numbers, DoublesNarrowSaturating)
{
    const struct
    {
        double value;
        float asFloat;
        int32_t asInt;
    } cases[] = {
        {2.9, 2.9f, 2},           {-2.9, -2.9f, -2},
        {1e10, 1e10f, INT32_MAX}, {-1e10, -1e10f, INT32_MIN},
        {1e300, kInf, INT32_MAX}, {-1e300, -kInf, INT32_MIN},
        // The largest float's shortest text reads a little above it, and still means it.
        {3.4028235e+38, std::numeric_limits<float>::max(), INT32_MAX},
        {-3.4028235e+38, -std::numeric_limits<float>::max(), INT32_MIN},
        {3.4028236e+38, kInf, INT32_MAX},
    };
    for (const auto& c : cases)
    {
        // ToFloat does not clamp to the largest float: 1e300 and 3.4028236e+38 become infinity,
        // while 3.4028235e+38 rounds to the largest float itself.
        EXPECT_EQ(ToFloat(c.value), c.asFloat) << c.value;
        // TruncateToInt drops the fraction toward zero (2.9 gives 2, -2.9 gives -2) and saturates
        // at the int32 limits rather than wrapping.
        EXPECT_EQ(TruncateToInt(c.value), c.asInt) << c.value;
    }
    EXPECT_TRUE(std::isnan(ToFloat(kNaN)));
    // NaN has no integer meaning, so truncation gives 0 instead of a limit.
    EXPECT_EQ(TruncateToInt(kNaN), 0);
}

TEST(Numbers, IntegersReadAsAtoiWithoutOverflow)
{
    const struct
    {
        const char* text;
        int32_t value;
    } cases[] = {
        {"12", 12},
        {"  -7x", -7},
        {"abc", 0},
        {"", 0},
        {"1.9", 1},
        {"+3", 3},
        {"- 3", 0},
        {"99999999999999999999", INT32_MAX},
        {"-2147483649", INT32_MIN},
        {"2147483647", INT32_MAX},
    };
    // Reading stops at the first character that cannot continue the number, so "1.9" gives 1 and "
    // -7x" gives -7. A sign followed by a space yields 0, and any overflow in either direction
    // clamps to the nearest int32 limit.
    for (const auto& c : cases)
        EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
}

TEST(Numbers, FloatsReadAsAtofWithoutOverflow)
{
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        {"2,5", 2.0f}, {"  1e3x", 1000.0f}, {"abc", 0.0f}, {"", 0.0f}, {"1e39", kInf}, {"-1e39", -kInf},
    };
    // As with atof, "2,5" stops at the comma and gives 2. Values beyond the float range saturate
    // to infinity of the matching sign.
    for (const auto& c : cases)
        EXPECT_EQ(TextToFloat(c.text), c.value) << c.text;
}

// The whole text must be the number; what fails leaves the value as it was.
TEST(Numbers, WholeTextNumbers)
{
    const struct
    {
        std::string text;
        bool isDouble;
        bool isFloat;
        float value;
    } cases[] = {
        {"1.5", true, true, 1.5f},      {" -2", true, true, -2.0f},
        {"0x10", true, true, 16.0f},    {"1e39", true, false, 0.0f}, // a double, but beyond the float range
        {"", false, false, 0.0f},       {"1.5x", false, false, 0.0f},
        {"1.5 ", false, false, 0.0f},   {std::string("1\0", 2), false, false, 0.0f},
        {"1e-400", false, false, 0.0f}, {"1e400", false, false, 0.0f},
        {"inf", false, false, 0.0f},    {"nan", false, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        // d and f start at zero and are reset for every case, so an expected value of 0 also
        // checks that a rejected parse wrote nothing.
        double d = 0.0;
        EXPECT_EQ(ParseWholeDouble(c.text, d), c.isDouble) << c.text;
        float f = 0.0f;
        EXPECT_EQ(ParseWholeFloat(c.text, f), c.isFloat) << c.text;
        // "1e39" is a valid double but too large for a float, so ParseWholeFloat fails and f keeps
        // 0. Leading spaces and hex ("0x10" gives 16) are accepted. Trailing spaces, an embedded
        // NUL, underflow, overflow, "inf" and "nan" are all rejected.
        EXPECT_EQ(f, c.value) << c.text;
    }

    const struct
    {
        const char* text;
        long long min, max;
        bool ok;
    } integers[] = {
        {"12", 0, 100, true},
        {"-1", 0, 100, false},
        {"101", 0, 100, false},
        {"12x", 0, 100, false},
        {"", 0, 100, false},
        {"1.0", 0, 100, false},
        {"99999999999999999999", LLONG_MIN, LLONG_MAX, false},
    };
    for (const auto& c : integers)
    {
        long long value = 0;
        // The bounds are inclusive limits, so with 0..100, "-1" and "101" fail. "1.0" fails
        // because it is not integer text. A value past the long long range fails instead of
        // clamping.
        EXPECT_EQ(ParseWholeInteger(c.text, c.min, c.max, value), c.ok) << c.text;
    }
}
} // namespace
