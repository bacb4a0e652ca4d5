// Command parameters.
#include "script/ScriptCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Each row traces SplitCommandParams: unquoted fields are trimmed, a doubled quote inside quotes
// gives one quote, and an empty last field is dropped. So "a," gives {"a"} and "," gives {""},
// while the inner empty field of "a,,b" stays.
TEST(ScriptCommandTest, ParameterTextSplitsAtCommasOutsideQuotes)
{
    const struct
    {
        const char* text;
        std::vector<std::string> params;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"one", {"one"}},
        {"a, \"b,c\" , d", {"a", "b,c", "d"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},
        {",", {""}},
        {" 1 , 2.5 ,x y ", {"1", "2.5", "x y"}},
        {"\"say \"\"hi\"\"\",\" \"", {"say \"hi\"", " "}},
        {"\"unclosed, still one", {"unclosed, still one"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitCommandParams(c.text), c.params);
    }
    // MakeScriptCommand keeps the name as given and splits its parameter text by the same rules.
    const PScriptCommand command = MakeScriptCommand("shot", "1,2,0.5");
    EXPECT_EQ(command.name, "shot");
    EXPECT_EQ(command.params, (std::vector<std::string>{"1", "2", "0.5"}));
}

} // namespace
