/*
 * Tests three byte-wise string helpers. Trim strips only tab, LF, CR and space from both ends.
 * ToLower changes only ASCII capitals. IsNumber accepts any text made only of digits, '-' and '.',
 * the empty string included.
 */
#include "core/TextUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(TextUtil, TrimRemovesExactlyTabLfCrSpace)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""}, {" \t\r\n", ""}, {"\t a b \r\n", "a b"}, {"\va\f", "\va\f"}, {" \xa0x\xa0 ", "\xa0x\xa0"},
    };
    for (const auto& c : cases)
    {
        std::string text = c.in;
        Trim(text);
        EXPECT_EQ(text, c.out) << ::testing::PrintToString(c.in);
    }
}

TEST(TextUtil, ToLowerChangesOnlyAsciiCapitals)
{
    // "ÀÁ" and "àá" in code page 1251 stay as they are.
    std::string text = "AZaz@[`{09\xc0\xc1\xe0\xe1";
    ToLower(text);
    EXPECT_EQ(text, "azaz@[`{09\xc0\xc1\xe0\xe1");
}

TEST(TextUtil, IsNumberChecksCharactersNotOrder)
{
    const struct
    {
        const char* text;
        bool number;
    } cases[] = {
        {"", true},    {"0", true},    {"-12.5", true}, {"1-2.", true}, {"--", true},
        {"+1", false}, {"1e5", false}, {" 1", false},   {"1,5", false}, {"abc", false},
    };
    // A true result does not mean the text parses as a number: "1-2." and "--" pass, while "+1"
    // and "1e5" fail.
    for (const auto& c : cases)
        EXPECT_EQ(IsNumber(c.text), c.number) << c.text;
}
} // namespace
