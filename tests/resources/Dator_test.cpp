/*
 * Each dator binds to an int32 or float variable through a pointer and writes parsed text into it.
 * Set keeps only the leading number and leaves the variable alone when the text starts with no
 * number or the value does not fit. Add and Subtract return the dator so calls chain, and results
 * that would overflow keep the old value. ToString prints the value in the stream's default
 * format, and Equals compares that text.
 */
#include "resources/Dator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace
{
class DatorTest : public ::testing::Test
{
protected:
    // Objects made during a test are destroyed after it.
    void TearDown() override { DestroyAllObjects(false); }
};

// `before` is the value the variable holds before Set; a text that is no number must leave it there.
struct IntCase
{
    const char* text;
    int32_t after;
};

// Parsing stops at the first character that is not part of a decimal integer: "12.9" gives 12 and
// "0x10" gives 0. Leading whitespace includes \v and \f, and "2147483648" is one past the int32
// range, so 77 stays.
TEST_F(DatorTest, IntSetReadsTheLeadingNumber)
{
    const int32_t before = 77;
    const IntCase cases[] = {
        {"640", 640},
        {"  \t\r\n\v\f-5", -5},
        {"+12", 12},
        {"12abc", 12},
        {"12.9", 12},
        {"0x10", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        // Not a number, or not an int32: unchanged.
        {"", before},
        {"abc", before},
        {"+-5", before},
        {"- 5", before},
        {".5", before},
        {"2147483648", before},
        {"99999999999999", before},
        {"-99999999999999", before},
    };
    for (const IntCase& c : cases)
    {
        int32_t variable = before;
        auto dator = MakeRef<CPIntDator>(&variable);
        dator->Set(c.text);
        EXPECT_EQ(variable, c.after) << ::testing::PrintToString(std::string(c.text));
    }
}

struct FloatCase
{
    const char* text;
    float after;
};

// Hex is not read ("0x10" gives 0) and a dangling "e" is ignored ("1e" gives 1). NaN, infinities
// and values that overflow to infinity, such as 1e999, leave 0.5, while 3.4e38 is just under the
// float maximum and is taken.
TEST_F(DatorTest, FloatSetReadsTheLeadingNumber)
{
    const float before = 0.5f;
    const FloatCase cases[] = {
        {"0.25", 0.25f},
        {" -1.5", -1.5f},
        {"+2", 2.0f},
        {".5x", 0.5f},
        {"5.", 5.0f},
        {"1e2", 100.0f},
        {"1e", 1.0f},
        {"0.5,7", 0.5f},
        {"0x10", 0.0f},
        {"3.4e38", 3.4e38f},
        // Not a number, or not a finite float: unchanged.
        {"", before},
        {"-", before},
        {".", before},
        {"nan", before},
        {"inf", before},
        {"-infinity", before},
        {"1e999", before},
        {"-1e999", before},
    };
    for (const FloatCase& c : cases)
    {
        float variable = before;
        auto dator = MakeRef<CPFloatDator>(&variable);
        dator->Set(c.text);
        EXPECT_FLOAT_EQ(variable, c.after) << ::testing::PrintToString(std::string(c.text));
    }
}

// 10 + 5 - 3 = 12, and "x" and "" change nothing. INT32_MAX + 1 and INT32_MIN - 1 keep the old
// value, while INT32_MIN - INT32_MIN = 0. For floats, 3e38 + 3e38 would exceed the maximum, so
// 3e38 stays.
TEST_F(DatorTest, AddAndSubtractChainAndStayInRange)
{
    int32_t number = 10;
    auto intDator = MakeRef<CPIntDator>(&number);
    CPDator& self = intDator->Add("5");
    EXPECT_EQ(&self, intDator.Get());
    intDator->Subtract("3").Add("x").Subtract("");
    EXPECT_EQ(number, 12);

    number = INT32_MAX;
    intDator->Add("1");
    EXPECT_EQ(number, INT32_MAX);
    number = INT32_MIN;
    intDator->Subtract("1");
    EXPECT_EQ(number, INT32_MIN);
    intDator->Subtract("-2147483648");
    EXPECT_EQ(number, 0);

    float value = 1.0f;
    auto floatDator = MakeRef<CPFloatDator>(&value);
    floatDator->Add("0.5").Subtract("0.25");
    EXPECT_FLOAT_EQ(value, 1.25f);
    value = 3e38f;
    floatDator->Add("3e38");
    EXPECT_FLOAT_EQ(value, 3e38f);
}

// Floats print with six significant digits and no trailing zeros, so 0.8f gives "0.8" and 1234567
// gives "1.23457e+06".
TEST_F(DatorTest, ToStringUsesDefaultNumberFormat)
{
    int32_t number = 0;
    auto intDator = MakeRef<CPIntDator>(&number);
    for (int32_t n : {0, 22050, -7, INT32_MIN})
    {
        number = n;
        EXPECT_EQ(intDator->ToString(), std::to_string(n));
    }

    float value = 0.0f;
    auto floatDator = MakeRef<CPFloatDator>(&value);
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{0.25f, "0.25"},
                 {0.8f, "0.8"},
                 {0.5f, "0.5"},
                 {1.0f, "1"},
                 {0.0f, "0"},
                 {-2.5f, "-2.5"},
                 {1234567.0f, "1.23457e+06"},
                 {1e-5f, "1e-05"},
                 {0.333f, "0.333"}};
    for (const auto& c : cases)
    {
        value = c.value;
        EXPECT_EQ(floatDator->ToString(), c.text);
    }
}

// "soundVolume" is no number, so the value stays 0. Equals compares against the printed text, so
// "0.250" does not equal "0.25".
TEST_F(DatorTest, SetThenToStringRoundTrips)
{
    float value = 0.0f;
    auto dator = MakeRef<CPFloatDator>(&value);
    EXPECT_EQ(dator->Set("soundVolume").ToString(), "0");
    EXPECT_EQ(dator->Set("0.25").ToString(), "0.25");
    EXPECT_TRUE(dator->Equals("0.25"));
    EXPECT_FALSE(dator->Equals("0.250"));
    EXPECT_TRUE(dator->NotEquals("0.250"));
}

// Both variants report the class name "CPDator", are not lists and report a size larger than the
// ref-counted base.
TEST_F(DatorTest, BothVariantsAreScalarDators)
{
    int32_t number = 0;
    float value = 0.0f;
    RefPtr<CPDator> dators[] = {MakeRef<CPIntDator>(&number), MakeRef<CPFloatDator>(&value)};
    for (const auto& dator : dators)
    {
        EXPECT_EQ(dator->GetClassName(), "CPDator");
        EXPECT_FALSE(dator->IsList());
        EXPECT_GT(dator->GetSize(), sizeof(CPRefObject));
    }
}
} // namespace
