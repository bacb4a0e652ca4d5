// The player's state and the score table as scripts use them, through real Lua: lives, armour, weapon
// upgrade and score on the level; the table of ten best scores and the last level on the saved progress.

#include "tests/script/ScriptTestSupport.h"

#include "app/Progress.h"
#include "app/ProgressScriptFunctions.h"
#include "game/Level.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace
{
// The script functions under test act on the level and progress objects made here; the tests read
// their effects both from script globals and straight from these two objects.
class PlayerStateTest : public CPScriptTest
{
protected:
    void SetUp() override
    {
        CPScriptTest::SetUp();
        level = std::make_unique<CPLevel>();
        progress = std::make_unique<CPGameProgress>();
    }

    // The two objects are destroyed before the base teardown runs, in the reverse of the order
    // SetUp makes them.
    void TearDown() override
    {
        level.reset();
        progress.reset();
        CPScriptTest::TearDown();
    }

    // Runs `body` once in a script and answers its global `result`.
    std::string Run(const std::string& body)
    {
        // The endless loop after the body keeps the script alive as a task; the single Pass is
        // expected to run the body up to its first Update(), so `result` is already set when it is
        // read.
        RefPtr<CPLuaScript> script = RunScript("calls", body + "\nwhile true do Update() end\n");
        Pass();
        return Global(script.Get(), "result");
    }

    std::unique_ptr<CPLevel> level;
    std::unique_ptr<CPGameProgress> progress;
};

TEST_F(PlayerStateTest, LivesArmourUpgradeAndScore)
{
    // Scores are truncated toward zero and kept within int32. For example, 10 + 2.9 gives 12 and
    // the later -0.5 adds nothing, while 2147483600 + 1000 stops at 2147483647. With one life, a
    // first GetPlayerLife answers true and a second answers false.
    const struct
    {
        const char* calls;
        const char* result;
    } cases[] = {
        {"result = tostring(GetPlayerLife()) .. ',' .. tostring(GetPlayerLife())", "true,false"}, // 1 life
        {"AddLife() AddLife() AddLife() AddLife() result = GetPlayerLife() and 'ok'", "ok"},
        {"SetScore(-5.9) result = GetScore()", "-5"},
        {"SetScore(10) AddScore(2.9) AddScore(-0.5) result = GetScore()", "12"},
        {"SetScore(2147483600) AddScore(1000) result = GetScore()", "2147483647"},
        {"SetScore(-2147483600) AddScore(-1000) result = GetScore()", "-2147483648"},
        {"SetScore('many') result = GetScore()", "0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.calls);
        // Lives and score are reset before each case so that no case depends on the one before it.
        level->lives = 1;
        level->score = 7;
        EXPECT_EQ(Run(c.calls), c.result);
    }

    // Four AddLife calls from zero leave 3 lives, so lives stop at 3; the upgrade 4.7 is truncated
    // to 4.
    level->lives = 0;
    Run("AddLife() AddLife() AddLife() AddLife() SetArmor(2.5) SetWeaponUpgrade(4.7)");
    EXPECT_EQ(level->lives, 3);
    EXPECT_EQ(level->armor, 2.5f);
    EXPECT_EQ(level->weaponUpgrade, 4);
}

TEST_F(PlayerStateTest, ScoreChangesReachTheInterfaceScripts)
{
    // hud is of the interface type and counts each update_game_interface command it takes from its
    // queue; other is a plain level script.
    WriteList("hud t_interface interface\nother t_level\n");
    WriteScript("hud", "updates = 0\nwhile true do\n"
                       "  while SetNextCommand(globalObject) do\n"
                       "    if GetCurrentCommand(globalObject) == 'update_game_interface' then\n"
                       "      updates = updates + 1 end\n"
                       "  end\n  Update()\nend\n");
    WriteScript("other", "while true do Update() end\n");
    new CPScriptManager();
    ASSERT_TRUE(g_pScriptManager->LoadScriptList());
    RefPtr<CPLuaScript> hud = g_pScriptManager->GetScript("hud");
    hud->SetPriority(30);
    ASSERT_TRUE(kernel->AddTask(hud));

    Run("SetScore(5) AddScore(1) AddScore(0) SetArmor(1)");
    // The extra pass lets hud handle the commands the calls sent; the four calls bring it three
    // updates.
    Pass();
    EXPECT_EQ(Global(hud.Get(), "updates"), "3");
}

TEST_F(PlayerStateTest, NewBestScoreEntersTheTableAndIsSaved)
{
    // Data is made so that the progress can be saved there.
    std::filesystem::create_directory("Data");
    Run("for i = 0, 9 do SetTScore(i, 'P' .. i, 100 - 10 * i) end");
    // With scores 100, 90 ... 10, GetScorePos answers the place a score would take: 95 goes in at
    // 1, 11 at 9 (above the last, 10) and 1000 at 0. A score of 10 only equals the last entry and
    // answers -1.
    EXPECT_EQ(Run("result = GetScorePos(95) .. ',' .. GetScorePos(10) .. ',' .. GetScorePos(11) .. ',' .. "
                  "GetScorePos(1000)"),
              "1,-1,9,0");

    // MoveScores(1) moves places 1 to 8 down by one and drops P9. The new entry then fills place
    // 1, with 95.7 kept as 95, and the last level 2.9 is kept as 2.
    Run("local p = GetScorePos(95) MoveScores(p) SetTScore(p, 'NEW', 95.7) SetLastLevel(2.9)");
    progress.reset(); // the next run of the game
    progress = std::make_unique<CPGameProgress>();
    CPGameProgress& reread = *progress;
    // Load reads back the file that the calls above saved, not anything the destroyed object held.
    ASSERT_TRUE(reread.Load());
    const std::pair<const char*, int32_t> expected[] = {{"P0", 100}, {"NEW", 95}, {"P1", 90}, {"P2", 80},
                                                        {"P3", 70},  {"P4", 60},  {"P5", 50}, {"P6", 40},
                                                        {"P7", 30},  {"P8", 20}};
    for (int i = 0; i < CPGameProgress::kEntries; ++i)
    {
        std::string name;
        int32_t score = 0;
        ASSERT_TRUE(reread.GetEntry(i, name, score));
        EXPECT_EQ(name, expected[i].first) << i;
        EXPECT_EQ(score, expected[i].second) << i;
    }
    EXPECT_EQ(reread.GetLastLevel(), 2);
    EXPECT_EQ(Run("local n, s = GetTScore(1) result = n .. s .. GetLastLevel()"), "NEW952");
}

TEST_F(PlayerStateTest, PositionsOutsideTheTableTouchNothing)
{
    std::filesystem::create_directory("Data");
    Run("for i = 0, 9 do SetTScore(i, 'P' .. i, 100 - 10 * i) end");
    // None of these calls at places 10, -1 or -3, nor MoveScores(9), changes a name, which the
    // loop below checks.
    EXPECT_EQ(Run("SetTScore(10, 'X', 5) SetTScore(-1, 'X', 5) MoveScores(9) MoveScores(-3) "
                  "local a, b = GetTScore(10) local c, d = GetTScore(-1) local e, f = GetTScore(0/0) "
                  "result = a .. b .. c .. d .. e .. f .. select(1, GetTScore(9))"),
              "00P0100P9"); // NaN truncates to position 0
    for (int i = 0; i < CPGameProgress::kEntries; ++i)
    {
        std::string name;
        int32_t score = 0;
        progress->GetEntry(i, name, score);
        EXPECT_EQ(name, "P" + std::to_string(i));
    }
}
} // namespace
