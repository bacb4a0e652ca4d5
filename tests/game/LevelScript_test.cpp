// The level as scripts see it, through real Lua: InitLevel and StartLevel from "main", "level_move" to the
// player's script every frame, "bonus" once, "end_level" once the end is reached and the last formation has
// gone, and CrossPlayerRay, KillEnemy, RotateToPlayer and GetEnemyData on a known layout.

#include "core/Kernel.h"
#include "tests/game/LevelTestSupport.h"

#include <gmock/gmock.h>

using namespace leveltest;
using ::testing::HasSubstr;

namespace
{
// Hands every "add_object" on to main as "enemy" with the object.
const char kEnemyScript[] = R"lua(
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "add_object" then
            SendCommandByName("main", "enemy", GetCurrentParams(globalObject))
        end
    end
    Update()
end
)lua";

// Places the ship at the origin when it comes into play; counts "level_move" and keeps its first and last
// parameter; keeps every "bonus" with its parameters.
const char kPlayerScript[] = R"lua(
moves = 0
bonuses = ""
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" then
            SetPTransformation(StringToPointer(GetCurrentParams(globalObject)), 0, 0, 0, 0, 0, 0)
        elseif command == "level_move" then
            moves = moves + 1
            local step = GetCurrentParams(globalObject)
            firstMove = firstMove or step
            lastMove = step
        elseif command == "bonus" then
            bonuses = bonuses .. table.concat({GetCurrentParams(globalObject)}, "|") .. ";"
        end
    end
    Update()
end
)lua";

class LevelScriptTest : public CPLevelTest
{
protected:
    // Registers main, player and enemy, and starts main.
    RefPtr<CPLuaScript> StartMain(const std::string& main)
    {
        WriteList("main t_system\nplayer t_level\nenemy t_level\n");
        WriteScript("main", main);
        WriteScript("player", kPlayerScript);
        WriteScript("enemy", kEnemyScript);
        new CPScriptManager();
        EXPECT_TRUE(g_pScriptManager->LoadScriptList());
        RefPtr<CPLuaScript> script = g_pScriptManager->GetScript("main");
        script->SetPriority(20);
        EXPECT_TRUE(kernel->AddTask(script));
        return script;
    }
};

TEST_F(LevelScriptTest, RunSendsLevelMoveBonusAndEndLevel)
{
    // The end at -3; a formation of one enemy flying 8 units at 1 unit/s, still flying when the end is
    // reached; a bonus just below the player's ship.
    WriteLevel("demo.lvl", LevelWith({EndMarker(-3), PlacedAt("bonus_armor", 0, 0.6f)},
                                     {StraightSpline("enemy-1-0-1-0-0", {{2, -2, 0}, {2, -10, 0}})}));
    RefPtr<CPLuaScript> main = StartMain(R"lua(
InitLevel("demo.lvl")
StartLevel()
frames = 0
ends = 0
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "end_level" then
            ends = ends + 1
            endFrame = frames
        end
    end
    frames = frames + 1
    Update()
end
)lua");
    Run(120, 0.1f);
    const CPLuaScript* player = g_pScriptManager->GetScript("player").Get();
    EXPECT_EQ(Global(player, "firstMove"), "-0.100000");
    EXPECT_EQ(Global(player, "lastMove"), "-0.000000") << "the end reached: a step of (negative) zero";
    EXPECT_EQ(Global(player, "moves"), "120") << "one every frame";
    EXPECT_EQ(Global(player, "bonuses"), "bonus_armor|0.000000|0.600000|0.000000;") << "once";
    EXPECT_EQ(Global(main.Get(), "ends"), "1") << Errors();
    // The end was reached after about 30 frames; the enemy leaves after about 80.
    EXPECT_GT(std::stoi(Global(main.Get(), "endFrame")), 80);
    EXPECT_LT(std::stoi(Global(main.Get(), "endFrame")), 85);
}

TEST_F(LevelScriptTest, CrossPlayerRayKillEnemyAndRotateToPlayerOnAKnownLayout)
{
    // A crate at (0, -5), one enemy standing at (3, -5), the player at the origin.
    WriteLevel("known.lvl", LevelWith({EndMarker(-100), PlacedAt("crate", 0, -5)},
                                      {StraightSpline("enemy-1-0-0-0-0", {{3, -5, 0}, {3, -6, 0}})}));
    RefPtr<CPLuaScript> main = StartMain(R"lua(
local function Ray(...)
    local hit, x, y, z = CrossPlayerRay(unpack(arg))
    return tostring(hit) .. string.format(" %.3f %.3f %.3f", x, y, z)
end
InitLevel()        -- no name: the folder itself, which is no level file
InitLevel("nothing.lvl")
StartLevel()       -- nothing loaded yet: nothing happens
InitLevel("known.lvl")
StartLevel()
local enemy
while not enemy do
    Update()
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "enemy" then enemy = StringToPointer(GetCurrentParams(globalObject)) end
    end
end
toEnemy = Ray(2, -5, 0, 3, 0, 0)
toCrate = Ray(-2, -5, 0, 10, 0, 0)
past = Ray(0, 2, 0, 0, -1, 0)
zero = Ray(0, 0, 0, 0, 0, 0)
outside = Ray(7.6, 0, 0, -1, 0, 0)
KillEnemy(nil)
KillEnemy(enemy)
afterKill = Ray(2, -5, 0, 3, 0, 0)

local ship = LoadRenderObject("crate.rdf", 10)
SetPTransformation(ship, 1, -5, 0, 0, 0, 0)
first = RotateToPlayer(ship, 0.1, 1, 0)
second = RotateToPlayer(ship, 5, 2, 0)
third = RotateToPlayer(ship, 0, 0, 0)
null = RotateToPlayer(nil, 1, 1, 42)
Release(ship)
done = "yes"
while true do Update() end
)lua");
    Run(5, 0.0f);
    ASSERT_EQ(Global(main.Get(), "done"), "yes") << Errors();
    EXPECT_THAT(Errors(), HasSubstr("Data\\Levels\\nothing.lvl."));
    const struct
    {
        const char* name;
        const char* answer;
    } rays[] = {
        {"toEnemy", "true 1.500 0.000 0.000"}, // to where the ray leaves the enemy's box
        {"toCrate", "true 2.500 0.000 0.000"}, // the crate is nearer than the enemy behind it
        {"past", "false 0.000 -1.000 0.000"},  // a miss answers the unit direction
        {"zero", "false 0.000 0.000 0.000"},
        {"outside", "false -1.000 0.000 0.000"}, // starts outside the playing area: nothing tested
        {"afterKill", "false 1.000 0.000 0.000"},
    };
    for (const auto& ray : rays)
        EXPECT_EQ(Global(main.Get(), ray.name), ray.answer) << ray.name;
    EXPECT_TRUE(level->GetEnemies().empty());
    EXPECT_EQ(level->CountLiveFormations(), 0u);

    // The ship at (1, -5) faces -Y; the player is up and to the left. The answers are the headings before
    // each turn, measured as acos of the -Y axis's x (negative when its y is).
    EXPECT_NEAR(std::stof(Global(main.Get(), "first")), -1.5707964f, 1e-4f);
    EXPECT_NEAR(std::stof(Global(main.Get(), "second")), -1.5707964f - 0.1f, 1e-4f); // turned 0.1 toward it
    const float facing = std::acos(-1.0f / std::sqrt(26.0f));                        // now facing the player
    EXPECT_NEAR(std::stof(Global(main.Get(), "third")), facing, 1e-4f);
    EXPECT_EQ(Global(main.Get(), "null"), "42");
}

TEST_F(LevelScriptTest, GetEnemyDataAnswersTheSixValues)
{
    enemies->LoadText("boss 10;heavy;2.5;laser;boss1.rdf;3\n");
    RefPtr<CPLuaScript> main = StartMain(R"lua(
local function Join(...) local t = {} for i = 1, arg.n do t[i] = tostring(arg[i]) end return table.concat(t, "|") end
boss = Join(GetEnemyData("boss"))
nobody = Join(GetEnemyData("nobody"))
while true do Update() end
)lua");
    Run(1, 0.0f);
    EXPECT_EQ(Global(main.Get(), "boss"), "10|heavy|2.5|laser|boss1.rdf|3");
    EXPECT_EQ(Global(main.Get(), "nobody"), "0||0|||0");
    EXPECT_EQ(enemies->GetCount(), 2u) << "the unknown name leaves an entry";
}
} // namespace
