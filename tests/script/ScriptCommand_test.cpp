// Command parameters and the text form of object references.
#include "script/ScriptCommand.h"

#include "core/RefObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class CPProbeObject : public CPRefObject
{
public:
    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPProbeObject"; }
};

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
    const PScriptCommand command = MakeScriptCommand("shot", "1,2,0.5");
    EXPECT_EQ(command.name, "shot");
    EXPECT_EQ(command.params, (std::vector<std::string>{"1", "2", "0.5"}));
}

TEST(ScriptCommandTest, ObjectReferencesReadBackOnlyWhileTheObjectLives)
{
    RefPtr<CPProbeObject> object = MakeRef<CPProbeObject>();
    const std::string text = FormatObjectReference(object.Get());
    EXPECT_EQ(text, std::to_string(reinterpret_cast<intptr_t>(static_cast<CPRefObject*>(object.Get()))));
    EXPECT_EQ(FormatObjectReference(nullptr), "0");

    const struct
    {
        std::string text;
        bool found;
    } cases[] = {
        {text, true},
        {" \t" + text, true},
        {"+" + text, true},
        {text + ",next", true},
        {text + "9", false},
        {"-" + text, false},
        {"+-" + text, false},
        {"", false},
        {"0", false},
        {"abc", false},
        {"- " + text, false},
        {"99999999999999999999999999", false},
        {"-9223372036854775808", false},
        {"12345", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseObjectReference(c.text), c.found ? object.Get() : nullptr);
    }

    object = nullptr;
    CollectDeletedObjects();
    EXPECT_EQ(ParseObjectReference(text), nullptr);
}
} // namespace
