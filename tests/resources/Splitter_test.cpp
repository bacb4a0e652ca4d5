/*
 * Tests CPSplitter and SplitFields against the same table of inputs, so the token-by-token
 * splitter and the whole-string helper must agree field for field. SplitAll drains the splitter
 * and also checks how it behaves after its last token. Each table case names one rule of the field
 * grammar: trimming, empty fields, trailing separators and double-quote handling.
 */
#include "resources/Splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drains the splitter, then checks that the final false call left token empty and that a further
// call still returns false.
std::vector<std::string> SplitAll(const std::string& text, char separator, bool quotes)
{
    CPSplitter splitter(text, separator, quotes);
    std::vector<std::string> tokens;
    std::string token;
    while (splitter.NextToken(token))
        tokens.push_back(token);
    EXPECT_TRUE(token.empty());
    // Once consumed, the splitter stays consumed.
    EXPECT_FALSE(splitter.NextToken(token));
    return tokens;
}

struct SplitCase
{
    const char* name;
    std::string text;
    char separator;
    bool quotes;
    std::vector<std::string> expected;
};

class SplitterCases : public ::testing::TestWithParam<SplitCase>
{
};

// SplitFields must return exactly what repeated NextToken calls produce.
TEST_P(SplitterCases, ProducesFields)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitAll(c.text, c.separator, c.quotes), c.expected);
    EXPECT_EQ(SplitFields(c.text, c.separator, c.quotes), c.expected);
}

// A trailing separator yields no extra field, but a leading one or a lone one yields an empty
// field. With a space separator, a second space gives an empty field rather than being merged.
INSTANTIATE_TEST_SUITE_P(
    Splitter, SplitterCases,
    ::testing::Values(SplitCase{"EmptyText", "", ';', true, {}},
                      SplitCase{"WhitespaceOnly", " \t\r\n", ';', true, {}},
                      SplitCase{"OneField", "abc", ';', true, {"abc"}},
                      SplitCase{"AdjacentSeparatorsGiveEmptyField", "a;;b", ';', true, {"a", "", "b"}},
                      SplitCase{"TrailingSeparatorGivesNoField", "a;b;", ';', true, {"a", "b"}},
                      SplitCase{"LeadingSeparatorGivesEmptyField", ";a", ';', true, {"", "a"}},
                      SplitCase{"OnlySeparator", ";", ';', true, {""}},
                      SplitCase{"FieldsTrimmed", " a ; b ", ';', true, {"a", "b"}},
                      SplitCase{"SpaceSeparatorRuns", "a  b", ' ', true, {"a", "", "b"}},
                      SplitCase{"TabSeparator", "a\tb c\t d", '\t', true, {"a", "b c", "d"}},
                      SplitCase{"QuotedSeparatorKept", "\"x;y\";z", ';', true, {"x;y", "z"}},
                      SplitCase{"DoubledQuoteInsideQuotes", "\"say \"\"hi\"\"\"", ';', true, {"say \"hi\""}},
                      SplitCase{"QuotesOffAreText", "\"x;y\";z", ';', false, {"\"x", "y\"", "z"}},
                      SplitCase{"QuotedSingleSpaceKept", "a;\" \";b", ';', true, {"a", " ", "b"}},
                      SplitCase{"QuotedSpacesTrimmed", "\"  x  \"", ';', true, {"x"}},
                      SplitCase{"EmptyQuotes", "\"\";a", ';', true, {"", "a"}},
                      SplitCase{"QuotesJoinWithText", "ab\"c;d\"e;f", ';', true, {"abc;de", "f"}},
                      SplitCase{"UnclosedQuoteRunsToEnd", "a;\"b;c", ';', true, {"a", "b;c"}},
                      SplitCase{"LoneQuote", "\"", ';', true, {""}},
                      SplitCase{"QuotedTrailingSeparator", "\"a;\"", ';', true, {"a;"}},
                      SplitCase{
                          "EqualsSeparator", "key = value = more", '=', true, {"key", "value", "more"}}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
