/*
 * Checks conversion between UTF-8 and code page 1251. Every byte except 0x98 survives a round
 * trip, and the _cp1251 literal gives the same bytes as the runtime converter. Input that cannot
 * be mapped becomes '?' one way and U+FFFD the other, and the exact flag is cleared.
 */
#include "core/TextCodec.h"

#include <gtest/gtest.h>

namespace
{
TEST(TextCodec, RoundTripsEveryCharacterOfTheCodePage)
{
    std::string all;
    // Byte 0 is left out, and so is 0x98, which decodes to the replacement character, as the last
    // test shows.
    for (int b = 1; b < 256; ++b)
        if (b != 0x98)
            all += static_cast<char>(b);
    bool exact = false;
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all), &exact), all);
    EXPECT_TRUE(exact);
}

TEST(TextCodec, CompileTimeLiteralMatchesRuntimeConversion)
{
    EXPECT_EQ(std::string("Старт ёЁ №"_cp1251), Utf8ToCp1251("Старт ёЁ №"));
    EXPECT_EQ(std::string("Выход"_cp1251), "\xC2\xFB\xF5\xEE\xE4");
}

TEST(TextCodec, UnmappableAndMalformedInputBecomesQuestionMark)
{
    bool exact = true;
    EXPECT_EQ(Utf8ToCp1251("a\xE2\x82", &exact), "a??");
    EXPECT_FALSE(exact);
    EXPECT_EQ(Utf8ToCp1251("\xE4\xB8\xAD"), "?"); // a CJK character
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
}
} // namespace
