// "Actions.cfg": lines bind key names to actions; lines naming no key are ignored and said with their line.
#include "Input/ActionsFile.h"
#include "Input/KeyNames.h"
#include "tests/TestSupport.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace
{
// The log observer collects every message written during a test as a channel and text pair, so a
// test can check both the bindings and what was said about the file.
class ActionsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda captures `this`, so TearDown clears the observer before the fixture goes
        // away; otherwise a later log call would reach a destroyed fixture.
        LogSetObserver([this](int channel, const std::string& message)
                       { log.emplace_back(channel, message); });
    }
    void TearDown() override { LogSetObserver(nullptr); }

    // Looks the binding up by the slot FindKeyCode gives for the name, and answers "(unbound)" for
    // an empty slot, so each check compares one string.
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
    // Seven lines bind a key; the comment line does not. The first line ends in "\r\n" and the
    // third has spaces around its fields, yet both bind the plain names. The quotes keep "a;b" as
    // one field and "NumPad Enter" as one key.
    const int32_t bound = ReadActions("fire; guns; Space\r\n"
                                      "// a comment line\n"
                                      "up ; fly up ; Up\n"
                                      "up; again; W\n"
                                      "old; replaced; LCtrl\n"
                                      "rocket; rockets; LCtrl\n"
                                      "\"a;b\"; quoted; \"NumPad Enter\"\n"
                                      "shoot; pad; Pad A\n",
                                      bindings);
    // Seven and not six: LCtrl is counted for both of its lines even though only the later action,
    // "rocket", stays bound.
    EXPECT_EQ(bound, 7);
    EXPECT_EQ(Action("Space"), "fire");
    EXPECT_EQ(Action("Up"), "up");
    EXPECT_EQ(Action("W"), "up");
    EXPECT_EQ(Action("LCtrl"), "rocket");
    EXPECT_EQ(Action("NumPad Enter"), "a;b");
    EXPECT_EQ(Action("Pad A"), "shoot");
    EXPECT_EQ(Action("Down"), "(unbound)");
    // Space's slot records its own code and the key name as written, not only the action.
    const PKeyBinding& space = bindings[0x39];
    EXPECT_EQ(space.code, 0x39);
    EXPECT_EQ(space.keyName, "Space");
    EXPECT_TRUE(log.empty());
}

// Each text is read alone. `logged` is a part of the single message expected on the format
// channel. "space" shows that key names match case exactly. The blank lines and the block comment
// still count toward the line number. A fourth field is accepted silently.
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
        // Starting each case from empty bindings keeps an earlier case's bindings out of the
        // all-unbound check below.
        bindings = PKeyBindings{};
        ReadActions(c.text, bindings);
        if (*c.logged == '\0')
        {
            EXPECT_TRUE(log.empty());
            continue;
        }
        // ASSERT rather than EXPECT, so log[0] is never read from an empty log.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].first, kLogFormat);
        EXPECT_THAT(log[0].second, HasSubstr(c.logged));
        for (const PKeyBinding& binding : bindings)
            EXPECT_FALSE(binding.bound);
    }
}

// "undefined key" is accepted as a key name, and its line binds slot 0.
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

    // 131 is odd, so every run of 256 values of i gives each byte value once. The test asks only
    // that reading such bytes returns.
    std::string junk;
    for (int i = 0; i < 4096; ++i)
        junk.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    bindings = PKeyBindings{};
    ReadActions(junk, bindings);
    // The explicit length keeps the NUL and the text after it inside the view. Space must still
    // end up bound to "a".
    ReadActions(std::string_view("a;b;Space\0;;Up", 14), bindings);
    EXPECT_EQ(bindings[0x39].action, "a");
}
} // namespace

namespace
{
// The file mixes a line comment, a block comment holding a line that binds nothing, a keyboard
// binding spread over two lines and a pad binding. This shows which lines a rebind rewrites and
// which it keeps.
TEST(ActionsRebind, TheKeyTakesTheActionsPlaceOfItsKindAndEverythingElseStays)
{
    const std::string file = "// Key bindings\n"
                             "up; fly up; Up\n"
                             "up; fly up; W\n"
                             "/* a block\n"
                             "up; commented out; Q\n"
                             "*/\n"
                             "fire; guns; Space\n"
                             "up; pad; Pad Up\n"
                             "menu; menu; Esc\n";
    // `expected` is the whole rewritten file; nullptr means the result must equal the input.
    const struct
    {
        const char* action;
        const char* key;
        const char* expected;
    } cases[] = {
        // A keyboard key replaces the action's keyboard keys where the first of them stood; its pad key
        // stays.
        {"up", "I",
         "// Key bindings\nup; fly up; I\n/* a block\nup; commented out; Q\n*/\nfire; guns; Space\n"
         "up; pad; Pad Up\nmenu; menu; Esc\n"},
        // A key that sent another action sends only the new one.
        {"fire", "Esc",
         "// Key bindings\nup; fly up; Up\nup; fly up; W\n/* a block\nup; commented out; Q\n*/\n"
         "fire; guns; Esc\nup; pad; Pad Up\n"},
        // A pad button replaces the pad binding only.
        {"up", "Pad Y",
         "// Key bindings\nup; fly up; Up\nup; fly up; W\n/* a block\nup; commented out; Q\n*/\n"
         "fire; guns; Space\nup; pad; Pad Y\nmenu; menu; Esc\n"},
        // A new action goes to the end; a key with the separator in its name is quoted.
        {"jump", ";",
         "// Key bindings\nup; fly up; Up\nup; fly up; W\n/* a block\nup; commented out; Q\n*/\n"
         "fire; guns; Space\nup; pad; Pad Up\nmenu; menu; Esc\njump; jump; \";\"\n"},
        // Binding a key to the action it sends already changes nothing but the duplicates.
        {"menu", "Esc", nullptr},
    };
    // Each case is also read back, so the rewritten file really makes the key send the action.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.action) + " " + c.key);
        std::string result;
        ASSERT_TRUE(RebindAction(file, c.action, c.key, result));
        if (c.expected)
            EXPECT_EQ(result, c.expected);
        else
            EXPECT_EQ(result, file);
        // Read back, the key sends the action.
        PKeyBindings bindings;
        ReadActions(result, bindings);
        const PKeyBinding& binding = bindings[static_cast<size_t>(FindKeyCode(c.key))];
        EXPECT_TRUE(binding.bound);
        EXPECT_EQ(binding.action, c.action);
    }
}

// Each pair is refused: an unknown key, an empty action, or an action holding a separator, quote,
// end of line, NUL, comment opener, leading space or a leading "[". A refusal must leave `result`
// as it was.
TEST(ActionsRebind, UnknownKeysAndActionsALineCannotCarryAreRefused)
{
    std::string result = "untouched";
    for (const auto& [action, key] :
         std::vector<std::pair<std::string, std::string>>{{"up", "NoSuchKey"},
                                                          {"", "Up"},
                                                          {"a;b", "Up"},
                                                          {"say \"hi\"", "Up"},
                                                          {"two\nlines", "Up"},
                                                          {std::string("nul\0l", 5), "Up"},
                                                          {"a//b", "Up"},
                                                          {"a/*b", "Up"},
                                                          {" up", "Up"},
                                                          {"[x", "]"}})
    {
        SCOPED_TRACE(action + " " + key);
        EXPECT_FALSE(RebindAction("up; fly; Up\n", action, key, result));
        EXPECT_EQ(result, "untouched");
    }
}

// With an unclosed block comment or a "[]" line, the new binding is put before the whole file
// instead of at its end.
TEST(ActionsRebind, ANewLineGoesFirstWhenTheEndOfTheFileIsNotRead)
{
    for (const char* file : {"up; fly; Up\n/* never closed\nfire; guns; Space\n", "up; fly; Up\n[]\nmore\n"})
    {
        SCOPED_TRACE(file);
        std::string result;
        ASSERT_TRUE(RebindAction(file, "jump", "J", result));
        EXPECT_EQ(result, std::string("jump; jump; J\n") + file);
    }
}

// An empty file gets a line ending in "\n". A CRLF file keeps "\r\n" on the line it rewrites.
TEST(ActionsRebind, AnEmptyOrCrlfFileGetsItsLineInItsOwnStyle)
{
    std::string result;
    ASSERT_TRUE(RebindAction("", "fire", "Space", result));
    EXPECT_EQ(result, "fire; fire; Space\n");
    ASSERT_TRUE(RebindAction("up; fly; Up\r\nfire; guns; Space\r\n", "fire", "Enter", result));
    EXPECT_EQ(result, "up; fly; Up\r\nfire; guns; Enter\r\n");
}
} // namespace
