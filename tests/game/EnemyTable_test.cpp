// The enemy table: lines of a name and six typed values, read as the file gives them.

#include "game/EnemyTable.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
TEST(EnemyTable, LinesGiveSixTypedValuesByName)
{
    CPEnemyTable table;
    table.LoadText("// the bosses\n"
                   "boss 10;heavy;2.5;laser;boss1.rdf;3\n"
                   "\n"
                   "scout \"1.5; fast ;0;gun;scout.rdf;-2\" ignored\n"
                   "lonely\n"
                   "short 7;only two\n"
                   "comma 2,5;x;1e40;;;99999999999\n"
                   "twice 1;a;1;b;c;1\n"
                   "twice 2;d;2;e;f;2\n");
    const struct
    {
        const char* name;
        float number1;
        const char* text1;
        float number2;
        const char* text2;
        const char* text3;
        int32_t integer;
    } cases[] = {
        {"boss", 10, "heavy", 2.5f, "laser", "boss1.rdf", 3},
        {"scout", 1.5f, "fast", 0, "gun", "scout.rdf", -2}, // quotes keep the spaces; fields are trimmed
        {"lonely", 0, "", 0, "", "", 0},
        {"short", 7, "only", 0, "", "", 0}, // the data ends at a space; missing fields are empty
        {"comma", 2, "x", INFINITY, "", "", INT32_MAX},
        {"twice", 2, "d", 2, "e", "f", 2}, // a later line replaces the record
        {"Boss", 0, "", 0, "", "", 0},     // names are compared exactly
    };
    for (const auto& c : cases)
    {
        const PEnemyRecord& record = table.Get(c.name);
        EXPECT_FLOAT_EQ(record.number1, c.number1) << c.name;
        EXPECT_EQ(record.text1, c.text1) << c.name;
        EXPECT_EQ(record.number2, c.number2) << c.name;
        EXPECT_EQ(record.text2, c.text2) << c.name;
        EXPECT_EQ(record.text3, c.text3) << c.name;
        EXPECT_EQ(record.integer, c.integer) << c.name;
    }
}

TEST(EnemyTable, UnknownNameLeavesAnEmptyEntry)
{
    CPEnemyTable table;
    EXPECT_EQ(g_pEnemyTable, &table);
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.Get("ghost").text3, "");
    EXPECT_EQ(table.GetCount(), 1u);
}

using EnemyTableOnDisk = CPScratchDirTest;

TEST_F(EnemyTableOnDisk, LoadsTheFile)
{
    {
        CPEnemyTable table;
        EXPECT_FALSE(table.Load(CPEnemyTable::kPath));
        WriteDiskFile("data/enemies.dat", "boss 10;heavy;2.5;laser;boss1.rdf;3\n");
        EXPECT_TRUE(table.Load(CPEnemyTable::kPath));
        EXPECT_EQ(table.Get("boss").text3, "boss1.rdf");
    }
    EXPECT_EQ(g_pEnemyTable, nullptr);
}
} // namespace
