// "Actions.cfg": lines bind key names to actions; lines naming no key are ignored and said with their line.
#include "Input/ActionsFile.h"
#include "Input/KeyNames.h"
#include "tests/TestSupport.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace
{
class ActionsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogSetObserver([this](int channel, const std::string& message)
                       { log.emplace_back(channel, message); });
    }
    void TearDown() override { LogSetObserver(nullptr); }

    std::string Action(const char* keyName) const
    {
        const PKeyBinding& binding = bindings[static_cast<size_t>(FindKeyCode(keyName))];
        return binding.bound ? binding.action : "(unbound)";
    }

    PKeyBindings bindings;
    std::vector<std::pair<int, std::string>> log;
};

TEST_F(ActionsFileTest, LinesBindKeysAndTheLaterLineWins)
{
    const int32_t bound = ReadActions("fire; guns; Space\r\n"
                                      "// a comment line\n"
                                      "up ; fly up ; Up\n"
                                      "up; again; W\n"
                                      "old; replaced; LCtrl\n"
                                      "rocket; rockets; LCtrl\n"
                                      "\"a;b\"; quoted; \"NumPad Enter\"\n"
                                      "shoot; pad; Pad A\n",
                                      bindings);
    EXPECT_EQ(bound, 7);
    EXPECT_EQ(Action("Space"), "fire");
    EXPECT_EQ(Action("Up"), "up");
    EXPECT_EQ(Action("W"), "up");
    EXPECT_EQ(Action("LCtrl"), "rocket");
    EXPECT_EQ(Action("NumPad Enter"), "a;b");
    EXPECT_EQ(Action("Pad A"), "shoot");
    EXPECT_EQ(Action("Down"), "(unbound)");
    const PKeyBinding& space = bindings[0x39];
    EXPECT_EQ(space.code, 0x39);
    EXPECT_EQ(space.keyName, "Space");
    EXPECT_TRUE(log.empty());
}

TEST_F(ActionsFileTest, LinesNamingNoKeyAreIgnoredAndSaidWithTheirLineNumber)
{
    const struct
    {
        const char* text;
        const char* logged; // empty: nothing is logged
    } cases[] = {
        {"fire; guns; space\n", "line 1: no key is named \"space\""},
        {"\n\nfire; guns\n", "line 3: no key is named \"\""},
        {"fire\n", "line 1: no key is named \"\""},
        {"/* a\nblock */\nfire; guns; Spacebar\n", "line 3: no key is named \"Spacebar\""},
        {"[keys]\n", "line 1: no key is named \"\""},
        {"fire; guns; Space; extra\n", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        log.clear();
        bindings = PKeyBindings{};
        ReadActions(c.text, bindings);
        if (*c.logged == '\0')
        {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].first, kLogFormat);
        EXPECT_THAT(log[0].second, HasSubstr(c.logged));
        for (const PKeyBinding& binding : bindings)
            EXPECT_FALSE(binding.bound);
    }
}

TEST_F(ActionsFileTest, UndefinedKeyBindsCodeZero)
{
    ReadActions("nothing; never pressed; undefined key\n", bindings);
    EXPECT_TRUE(bindings[0].bound);
    EXPECT_EQ(bindings[0].action, "nothing");
}

TEST_F(ActionsFileTest, LargeAndBinaryFilesAreReadSafely)
{
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += "action" + std::to_string(i) + "; text; " + (i % 2 ? "Space" : "nokey") + "\n";
    EXPECT_EQ(ReadActions(many, bindings), 5000);
    EXPECT_EQ(bindings[0x39].action, "action9999");
    EXPECT_EQ(log.size(), 5000u);
    EXPECT_THAT(log.back().second, HasSubstr("line 9999:"));

    std::string junk;
    for (int i = 0; i < 4096; ++i)
        junk.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    bindings = PKeyBindings{};
    ReadActions(junk, bindings);
    ReadActions(std::string_view("a;b;Space\0;;Up", 14), bindings);
    EXPECT_EQ(bindings[0x39].action, "a");
}
} // namespace
