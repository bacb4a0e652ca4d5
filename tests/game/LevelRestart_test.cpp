// Restarting the running level from its file at the scroll position it had: the player's state and the
// scroll are kept, what lies behind stays played, and a file that no longer loads leaves the run alone.

#include "core/Kernel.h"
#include "tests/game/LevelTestSupport.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace leveltest;
using ::testing::HasSubstr;

namespace
{
// The ship's script: records every command but the per-frame scroll of a frame that didn't move.
const char* const kRecordingPlayer = R"lua(
while true do
    while SetNextCommand(globalObject) do
        local command, param = GetCurrentCommand(globalObject), GetCurrentParams(globalObject) or ""
        if command ~= "level_move" or param ~= "-0.000000" then
            seen = (seen or "") .. command .. (command == "level_move" and "(" .. param .. ")" or "") .. " "
        end
    end
    Update()
end
)lua";

// main: counts the "end_level" it hears.
const char* const kCountingMain = R"lua(
ends = 0
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "end_level" then ends = ends + 1 end
    end
    Update()
end
)lua";

class LevelRestartTest : public CPLevelTest
{
protected:
    void SetUp() override
    {
        CPLevelTest::SetUp();
        WriteList("player t_level\nmain t_system\n");
        WriteScript("player", kRecordingPlayer);
        WriteScript("main", kCountingMain);
        manager = new CPScriptManager(); // deleted by the fixture
        ASSERT_TRUE(manager->LoadScriptList());
        EXPECT_TRUE(kernel->AddTask(manager->GetScript("main")));
        // A formation near the start, one ahead at -50, the end far away.
        first = LevelWith({EndMarker(-100)}, {StraightSpline("enemy-1-0-0-0-0", {{0, -5, 0}, {0, -6, 0}}),
                                              StraightSpline("enemy-1-0-0-0-0", {{4, -50, 0}, {4, -51, 0}})});
        WriteLevel("play.lvl", first);
        ASSERT_TRUE(level->Load("play.lvl"));
        level->Start();
        Run(30, 1.0f);
        ASSERT_FLOAT_EQ(level->GetScrollPosition(), -30.0f);
        level->score = 777;
        level->lives = 2;
        level->armor = 3.5f;
        level->weaponUpgrade = 2;
    }

    std::string Seen() const { return Global(manager->GetScript("player").Get(), "seen"); }

    CPScriptManager* manager = nullptr;
    PLevelFile first;
};

TEST_F(LevelRestartTest, RestartPlaysTheNewFileFromTheScrollPositionAndKeepsThePlayersState)
{
    // The edit adds a crate ahead.
    PLevelFile edited = first;
    edited.objects.push_back(PlacedAt("crate", 0, -45));
    WriteLevel("play.lvl", edited);
    luaL_dostring(manager->GetScript("player")->GetState(), "seen = ''");

    std::string error;
    ASSERT_TRUE(level->Restart(error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(level->GetFileName(), "play.lvl");
    EXPECT_TRUE(level->IsRunning());
    EXPECT_FLOAT_EQ(level->GetScrollPosition(), -30.0f);
    EXPECT_EQ(level->score, 777);
    EXPECT_EQ(level->lives, 2);
    EXPECT_FLOAT_EQ(level->armor, 3.5f);
    EXPECT_EQ(level->weaponUpgrade, 2);
    ASSERT_TRUE(level->GetPlayer());
    EXPECT_TRUE(level->GetPlayer()->IsActive());
    size_t crates = 0;
    for (const RefPtr<CPRenderObject>& object : level->GetBranchRoot()->GetObjects())
        crates += object->GetName() == "crate";
    EXPECT_EQ(crates, 1u);

    Run(1, 0.0f);
    // The ship's script heard its new ship and the jump of the scroll, in that order.
    EXPECT_THAT(Seen(), HasSubstr("add_object level_move(-30.000000) "));
    EXPECT_EQ(level->CountLiveFormations(), 0u) << "the formation at -5 was played before the restart";
    Run(10, 1.0f);
    EXPECT_FLOAT_EQ(level->GetScrollPosition(), -40.0f);
    ASSERT_EQ(level->CountLiveFormations(), 1u) << "the formation ahead comes as usual";
    ASSERT_EQ(level->GetEnemies().size(), 1u);
    EXPECT_NEAR(WorldPosition(*level->GetEnemies()[0]).x, 4.0f, 1e-4f);
}

TEST_F(LevelRestartTest, FileThatNoLongerLoadsLeavesTheRunAsItWas)
{
    CPFileWriter writer("cut");
    WriteLevelFile(writer, first);
    std::vector<uint8_t> cut = writer.GetBuffer();
    cut.resize(cut.size() - 7);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes; // empty: the file is deleted
        const char* error;
    } cases[] = {
        {"deleted", {}, "Data\\Levels\\play.lvl: the file can't be opened"},
        {"cut inside its last record", cut, "Data\\Levels\\play.lvl: the file ends"},
        {"empty", std::vector<uint8_t>{0}, "Data\\Levels\\play.lvl: the file ends"},
    };
    CPLevelBranch* root = level->GetBranchRoot();
    CPRenderObject* player = level->GetPlayer();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("Data/Levels/play.lvl");
        if (!c.bytes.empty())
            WriteDiskFile("Data/Levels/play.lvl", c.bytes);
        std::string error;
        EXPECT_FALSE(level->Restart(error));
        EXPECT_THAT(error, HasSubstr(c.error));
        EXPECT_EQ(level->GetBranchRoot(), root);
        EXPECT_EQ(level->GetPlayer(), player);
        EXPECT_TRUE(level->IsRunning());
        EXPECT_FLOAT_EQ(level->GetScrollPosition(), -30.0f);
        EXPECT_EQ(level->lives, 2);
    }
    Run(1, 1.0f);
    EXPECT_FLOAT_EQ(level->GetScrollPosition(), -31.0f);
}
TEST_F(LevelRestartTest, ALevelThatToldItsEndDoesNotTellItAgainWhenRestartedThere)
{
    Run(120, 1.0f); // to the end at -100, both formations long gone
    ASSERT_TRUE(level->IsEndReached());
    ASSERT_EQ(Global(manager->GetScript("main").Get(), "ends"), "1");

    std::string error;
    ASSERT_TRUE(level->Restart(error)) << error;
    Run(20, 1.0f);
    EXPECT_FLOAT_EQ(level->GetScrollPosition(), -100.0f);
    EXPECT_EQ(Global(manager->GetScript("main").Get(), "ends"), "1") << "the next level would be skipped";
}
} // namespace
