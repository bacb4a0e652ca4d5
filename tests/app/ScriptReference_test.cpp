/*
 * Tests the script function reference. The committed docs/scripting.md must equal what
 * FormatScriptReference makes from the function table. Every row of the table must carry
 * arguments, results and a nonempty summary. Sample rows must format with their escapes,
 * placeholders and marks.
 */
#include "app/ScriptReference.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The committed reference is what the table says now: a row changed without `make docs` fails here.
TEST(ScriptReference, TheCommittedFileIsUpToDate)
{
    const std::string committed = ReadDiskFile(std::string(KORVANE_SOURCE_DIR) + "/docs/scripting.md");
    // EXPECT_TRUE with == prints only the hint on failure instead of both whole documents, as
    // EXPECT_EQ would.
    EXPECT_TRUE(committed == FormatScriptReference()) << "docs/scripting.md differs from what the table of "
                                                         "app/ScriptFunctionTable.cpp gives: run `make docs`";
}

TEST(ScriptReference, EveryFunctionIsDocumented)
{
    for (const PScriptFunction& row : GetScriptFunctionTable())
    {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.arguments, nullptr);
        EXPECT_NE(row.results, nullptr);
        ASSERT_NE(row.summary, nullptr);
        EXPECT_NE(std::string(row.summary), "");
    }
}

TEST(ScriptReference, RowsBecomeTableRowsWithTheirMarks)
{
    // The rows show how a missing or empty argument or result becomes "-", how a '|' in a summary
    // is escaped, how a missing summary reads "(not documented)", and how a row with the last flag
    // set is marked "(our own)".
    const PScriptFunction rows[] = {
        {"Plain", nullptr, "ref object", "", "Does a | thing."},
        {"Mine", nullptr, "", "num", "Ours.", true},
        {"Bare", nullptr},
    };
    const std::string text = FormatScriptReference(rows);
    EXPECT_NE(text.find("| `Plain` | ref object | - | Does a \\| thing. Not built yet. |\n"),
              std::string::npos);
    EXPECT_NE(text.find("| `Mine` (our own) | - | num | Ours. Not built yet. |\n"), std::string::npos);
    EXPECT_NE(text.find("| `Bare` | - | - | (not documented) Not built yet. |\n"), std::string::npos);
    // When any row is marked, the text also explains the mark.
    EXPECT_NE(text.find("marked (our own)"), std::string::npos);
}
} // namespace
