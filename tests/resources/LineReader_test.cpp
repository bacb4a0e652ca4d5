#include "resources/LineReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Equality is defaulted so whole vectors can be compared, and PrintTo, found by the test library
// next to the type, makes failures readable.
struct ReadLine
{
    std::string text;
    bool plain;

    bool operator==(const ReadLine&) const = default;
};

void PrintTo(const ReadLine& line, std::ostream* out)
{
    *out << (line.plain ? "" : "section ") << ::testing::PrintToString(line.text);
}

// Reads the data to the end, recording every line together with IsPlainLine().
std::vector<ReadLine> ReadAll(const std::string& data)
{
    CPLineReader reader(data.data(), static_cast<int32_t>(data.size()));
    std::vector<ReadLine> lines;
    std::string line;
    while (reader.ReadLine(line))
        lines.push_back({line, reader.IsPlainLine()});
    // When ReadLine answers false, it is expected to leave the line empty.
    EXPECT_TRUE(line.empty());
    return lines;
}

struct LineCase
{
    const char* name;
    std::string data;
    std::vector<ReadLine> expected;
};

class LineReaderCases : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(LineReaderCases, ProducesLogicalLines)
{
    EXPECT_EQ(ReadAll(GetParam().data), GetParam().expected);
}

using namespace std::string_literals;

// Case names become test names, so they must be letters and digits only. The "s" literal keeps
// embedded zero bytes that a plain C string would cut off.
INSTANTIATE_TEST_SUITE_P(
    LineReader, LineReaderCases,
    ::testing::Values(
        LineCase{"Empty", "", {}}, LineCase{"OnlyBlankLines", " \t\r\n\n\r\n  ", {}},
        LineCase{"CrLfAndBlankLinesTrimmed", "a\r\n\r\n  b  \n", {{"a", true}, {"b", true}}},
        LineCase{"LastLineWithoutLineFeed", "a\nb", {{"a", true}, {"b", true}}},
        LineCase{"OnlyTheFourWhitespaceBytesTrimmed", "\v a \f\n", {{"\v a \f", true}}},
        LineCase{"LineCommentDropsWholeLine", "x = 1 // note\n// note\ny\n", {{"y", true}}},
        LineCase{"BlockCommentDropsEveryLineItTouches",
                 "a /* start\ninner\nend */ [sec]\nnext\n",
                 {{"next", true}}},
        LineCase{"BlockCommentOnOneLineLeavesNoneOpen", "x /* c */ y\nz\n", {{"z", true}}},
        LineCase{"UnclosedBlockCommentSwallowsTheRest", "a\n/*\nb\nc\n", {{"a", true}}},
        LineCase{"StrayCloseMarkDropsItsLine", "a */\nb\n", {{"b", true}}},
        LineCase{"LineCommentHidesBlockOpen", "// see /*\nb\n", {{"b", true}}},
        LineCase{"SectionHeader", "[Mesh]\nname\n", {{"Mesh", false}, {"name", true}}},
        LineCase{"SectionNameNotTrimmedAgain", "  [ a ]  \n", {{" a ", false}}},
        LineCase{
            "HalfBracketsArePlain", "[a\na]\n[\n]\n", {{"[a", true}, {"a]", true}, {"[", true}, {"]", true}}},
        LineCase{"EmptySectionStopsReading", "a\n[]\nb\n", {{"a", true}}},
        LineCase{"ByteZeroEndsPhysicalLine", "ab\0cd\n\0\0e"s, {{"ab", true}, {"cd", true}, {"e", true}}},
        LineCase{"HighBytesAreText", "\xcf\xf0\xe8\n", {{"\xcf\xf0\xe8", true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading "[]" answers false, clears the stale text and reports a non-plain line. The reader has
// not reached the end, though.
TEST(LineReader, EmptySectionAnswersFalseThoughBytesRemain)
{
    const std::string data = "[]\nrest\n";
    CPLineReader reader(data.data(), static_cast<int32_t>(data.size()));
    std::string line = "stale";
    EXPECT_FALSE(reader.ReadLine(line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(reader.IsPlainLine());
    // A caller that goes on reading gets the rest.
    EXPECT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "rest");
}

// A size of zero or below, or a null buffer, gives no lines.
TEST(LineReader, NonPositiveSizeOrNullDataReadsNothing)
{
    const char data[] = "abc\n";
    std::string line;
    for (int32_t size : {0, -1, -100})
    {
        CPLineReader reader(data, size);
        EXPECT_FALSE(reader.ReadLine(line)) << size;
    }
    CPLineReader nullReader(nullptr, 10);
    EXPECT_FALSE(nullReader.ReadLine(line));
}

TEST(LineReader, StaysInsideTheGivenBytes)
{
    // An unterminated heap copy: a read past its end is caught by the address sanitizer.
    const std::string data = "one\ntwo";
    // The copy has no terminating zero, so the reader must stop at the size it is given.
    auto exact = std::make_unique<char[]>(data.size());
    std::copy(data.begin(), data.end(), exact.get());
    std::string line;

    CPLineReader whole(exact.get(), static_cast<int32_t>(data.size()));
    ASSERT_TRUE(whole.ReadLine(line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(whole.ReadLine(line));
    EXPECT_EQ(line, "two");
    EXPECT_FALSE(whole.ReadLine(line));
    EXPECT_FALSE(whole.ReadLine(line));

    // The first 5 bytes are "one\nt", so the second line is cut to "t".
    CPLineReader prefix(exact.get(), 5);
    ASSERT_TRUE(prefix.ReadLine(line));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(prefix.ReadLine(line));
    EXPECT_EQ(line, "t");
    EXPECT_FALSE(prefix.ReadLine(line));
}
} // namespace
