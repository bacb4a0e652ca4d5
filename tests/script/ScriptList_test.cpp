// Reading the script list's lines into declarations.
#include "script/ScriptList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// What a declaration should hold, with the list line it came from.
struct PExpected
{
    std::string name;
    // The number for the kind word. The cases give 1 for t_level, 2 for t_interface and 3 for
    // t_system, and 0 for a missing, unknown or upper-case word such as T_LEVEL.
    int32_t kind;
    // These are the fields after the kind, lower-cased like the name, so Interface MENU becomes
    // interface and menu.
    std::vector<std::string> categories;
    int32_t line;
};

TEST(ScriptListTest, LinesBecomeDeclarations)
{
    const struct
    {
        std::string text;
        std::vector<PExpected> declarations;
    } cases[] = {
        {"main t_system action_listener", {{"main", 3, {"action_listener"}, 1}}},
        {"lonely", {{"lonely", 0, {}, 1}}},
        {"Main T_LEVEL", {{"main", 0, {}, 1}}},
        {"lvl t_level\nui t_interface Interface MENU",
         {{"lvl", 1, {}, 1}, {"ui", 2, {"interface", "menu"}, 2}}},
        {"a  t_system", {{"a", 0, {"t_system"}, 1}}}, // two spaces give an empty kind field
        {"\"my script\" t_system \"Big Group\"", {{"my script", 3, {"big group"}, 1}}},
        {"// comment line\n\n  spaced   \r\n/* block\nhidden t_system\n*/\nlast t_system",
         {{"spaced", 0, {}, 3}, {"last", 3, {}, 7}}},
        {"x t_system // trailing comment drops the line", {}},
        {"[section]", {{"section", 0, {}, 1}}},
        {"", {}},
        {std::string("a\0b t_system", 12), {{"a", 0, {}, 1}, {"b", 3, {}, 2}}}, // a byte 0 ends a line
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::vector<PScriptDeclaration> parsed = ParseScriptList(c.text);
        ASSERT_EQ(parsed.size(), c.declarations.size());
        for (size_t i = 0; i < parsed.size(); ++i)
        {
            EXPECT_EQ(parsed[i].name, c.declarations[i].name);
            EXPECT_EQ(parsed[i].kind, c.declarations[i].kind);
            EXPECT_EQ(parsed[i].categories, c.declarations[i].categories);
            EXPECT_EQ(parsed[i].line, c.declarations[i].line);
        }
    }
    // ScriptPath places a name under Data\Scripts with a .lua ending, using backslashes.
    EXPECT_EQ(ScriptPath("main"), "Data\\Scripts\\main.lua");
}
} // namespace
