// The combat and particle functions as scripts call them, through real Lua: Shot from a turned object,
// Shleyf, TakeBonus and HideTitle emitting into their systems, StopScript, and StopLevel leaving nothing in
// flight and no particle alive.

#include "core/Kernel.h"
#include "game/WeaponsSystem.h"
#include "particles/ParticlesManager.h"
#include "tests/game/LevelTestSupport.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace leveltest;

namespace
{
// The fixture adds to the level base a weapons system that knows "bolt" and its "boom" explosion,
// and a particles manager with the three systems the script functions emit into; the tests inspect
// both through these refs.
class CombatScriptTest : public CPLevelTest
{
protected:
    void SetUp() override
    {
        CPLevelTest::SetUp();
        WriteDiskFile("Data/Meshes/bolt.rdf", "geometry = crate.geo\n[crate]\n");
        weapons = MakeRef<CPWeaponsSystem>();
        weapons->LoadText("bolt simple bolt;enemy;10;1;boom;none\n"
                          "boom s_explosion boom.tga;4;2;16;1;3;0.25;0.01;1,1,1;none\n");
        particles = MakeRef<CPParticlesManager>();
        // "smoke" is what Shleyf fills, "rocket2" is filled by TakeBonus and "rocket" by
        // HideTitle, as the second test shows.
        particles->LoadText("smoke s.tga a.fx\nrocket s.tga a.fx\nrocket2 s.tga a.fx\n");
    }

    void TearDown() override
    {
        // Both refs are dropped before the base fixture tears down, so neither system outlives it.
        weapons = nullptr;
        particles = nullptr;
        CPLevelTest::TearDown();
    }

    // Runs `main` as the script "main" (with "other", which counts its frames) for `passes` passes.
    RefPtr<CPLuaScript> RunMain(const std::string& main, int passes)
    {
        WriteList("main t_system\nother t_system\n");
        WriteScript("main", main);
        WriteScript("other", "frames = 0\nwhile true do frames = frames + 1 Update() end\n");
        // The manager becomes g_pScriptManager, which the following lines use to load the list and
        // fetch the scripts.
        new CPScriptManager();
        EXPECT_TRUE(g_pScriptManager->LoadScriptList());
        for (const char* name : {"main", "other"})
        {
            RefPtr<CPLuaScript> script = g_pScriptManager->GetScript(name);
            // Both scripts get the same priority, so the order they run in within a pass is left
            // to the kernel; the StopScript test allows for either order.
            script->SetPriority(20);
            EXPECT_TRUE(kernel->AddTask(script));
        }
        // A zero time step means no shot or particle moves or ages while the checks are made.
        Run(passes, 0.0f);
        return g_pScriptManager->GetScript("main");
    }

    // The name must be one of the systems loaded in SetUp, because the result of FindSystem is
    // dereferenced directly.
    const std::vector<PParticle>& Particles(const char* system) const
    {
        return particles->FindSystem(system)->GetParticles();
    }

    RefPtr<CPWeaponsSystem> weapons;
    RefPtr<CPParticlesManager> particles;
};

// The quarter turn maps the shot direction (0, -1, 0) to (1, 0, 0): x' = 0·cos − (−1)·sin = 1 and
// y' = 0·sin + (−1)·cos = 0. The z offset of 3 is dropped, so the shot starts at (1, 2, 0). A nil
// object and an unknown weapon add no shot, which leaves two in flight.
TEST_F(CombatScriptTest, ShotFiresFromTheObjectsPointAlongItsTurnedDirectionInThePlane)
{
    RefPtr<CPLuaScript> main = RunMain(R"lua(
ship = LoadRenderObject("crate.rdf", 10)
SetPTransformation(ship, 1, 2, 0, 0, 0, math.pi / 2)   -- a quarter turn about Z
Shot("bolt", ship, 0, 0, 3, 0, -1, 0)
Shot("bolt", nil, 0, 0, 0, 0, -1, 0)
Shot("nothing", ship, 0, 0, 0, 0, -1, 0)
Shot("bolt", ship, 0, 0, 0, 0, 0, 5)                    -- straight out of the plane: no direction in it
ok = tostring(pcall(Shot))
done = "yes"
while true do Update() end
)lua",
                                       1);
    // Reaching "done" shows that none of the unchecked Shot calls raised a Lua error; only the
    // bare pcall(Shot) failed.
    ASSERT_EQ(Global(main.Get(), "done"), "yes") << Errors();
    EXPECT_EQ(Global(main.Get(), "ok"), "false") << "the weapon is required";
    ASSERT_EQ(weapons->GetInFlight().size(), 2u);
    const CPShot* shot = weapons->GetInFlight()[0].Get();
    EXPECT_EQ(shot->GetPosition(), (PVector3{1.0f, 2.0f, 0.0f}));
    EXPECT_NEAR(shot->GetDirection().x, 1.0f, 1e-6f);
    EXPECT_NEAR(shot->GetDirection().y, 0.0f, 1e-6f);
    EXPECT_EQ(shot->GetDirection().z, 0.0f);
    EXPECT_EQ(weapons->GetInFlight()[1]->GetDirection(), (PVector3{0.0f, 0.0f, 0.0f}));
}

TEST_F(CombatScriptTest, ShleyfTakeBonusAndHideTitleEmitIntoTheirSystems)
{
    WriteLevel("empty.lvl", LevelWith({EndMarker(-100)}));
    RefPtr<CPLuaScript> main = RunMain(R"lua(
InitLevel("empty.lvl")
ship = LoadRenderObject("crate.rdf", 10)
SetPTransformation(ship, 1, 2, 3, 0, 0, 0)
Shleyf("smoke", 1.5, 0.25, ship)
Shleyf("smoke", 1.5, 0.25, nil)
Shleyf("unknown", 1.5, 0.25, ship)
ok = tostring(pcall(Shleyf, "smoke", nil, 0.25, ship))
TakeBonus(-1, -2, 0)
HideTitle()
done = "yes"
while true do Update() end
)lua",
                                       1);
    ASSERT_EQ(Global(main.Get(), "done"), "yes") << Errors();
    EXPECT_EQ(Global(main.Get(), "ok"), "false") << "the lifetime is required";

    // Exactly one trail exists, because the nil object and the unknown system emit nothing.
    ASSERT_EQ(Particles("smoke").size(), 1u);
    const PParticle& trail = Particles("smoke")[0];
    EXPECT_EQ(trail.position, (PVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(trail.velocity, (PVector3{}));
    EXPECT_FLOAT_EQ(trail.halfSize, 0.25f);
    EXPECT_FLOAT_EQ(trail.lifetime, 1.5f);
    EXPECT_TRUE(trail.fade);

    // TakeBonus(-1, -2, 0) emits 20 particles from that exact point, each with unit speed and a
    // lifetime between 0.2 and 1.2.
    ASSERT_EQ(Particles("rocket2").size(), 20u);
    for (const PParticle& p : Particles("rocket2"))
    {
        EXPECT_EQ(p.position, (PVector3{-1.0f, -2.0f, 0.0f}));
        EXPECT_NEAR(Length(p.velocity), 1.0f, 1e-5f);
        EXPECT_GE(p.lifetime, 0.2f);
        EXPECT_LE(p.lifetime, 1.2f);
        EXPECT_FLOAT_EQ(p.halfSize, 0.5f);
        EXPECT_TRUE(p.fade);
    }
    // HideTitle emits 70 particles spread flat in z over x in [-5, 5] and y in [-1.5, 0.5].
    ASSERT_EQ(Particles("rocket").size(), 70u);
    for (const PParticle& p : Particles("rocket"))
    {
        EXPECT_GE(p.position.x, -5.0f);
        EXPECT_LE(p.position.x, 5.0f);
        EXPECT_GE(p.position.y, -1.5f); // about the scroll position 0
        EXPECT_LE(p.position.y, 0.5f);
        EXPECT_EQ(p.position.z, 0.0f);
        EXPECT_NEAR(Length(p.velocity), 1.0f, 1e-5f);
    }
    // Three live systems: smoke, rocket and rocket2.
    EXPECT_EQ(particles->GetLiveSystems().size(), 3u);
}

TEST_F(CombatScriptTest, StopScriptEndsTheOtherScriptsTask)
{
    // Zero passes leave main unrun, so the global "other" can be set before main's first line
    // reads it.
    RefPtr<CPLuaScript> main = RunMain(R"lua(
StopScript(nil)
StopScript(LoadRenderObject("crate.rdf", 10))   -- not a script
Update()
StopScript(other)
while true do Update() end
)lua",
                                       0);
    const RefPtr<CPLuaScript> other = g_pScriptManager->GetScript("other");
    SetGlobalObject(main.Get(), "other", other.Get());
    Run(4, 0.0f);
    EXPECT_FALSE(kernel->IsRunning(other.Get()));
    EXPECT_TRUE(kernel->IsRunning(main.Get())) << Errors();
    const std::string frames = Global(other.Get(), "frames");
    // "other" counts 1 after the first pass, where main yields at Update. In the second pass main
    // stops it, and the count is 1 or 2 depending on which of the equal-priority tasks ran first.
    EXPECT_THAT(frames, ::testing::AnyOf("1", "2"));
    Run(2, 0.0f);
    // Two more passes leave the count unchanged, proving the task really stopped.
    EXPECT_EQ(Global(other.Get(), "frames"), frames);
}

TEST_F(CombatScriptTest, StopLevelLeavesNothingInFlightAndNoParticleAlive)
{
    WriteLevel("empty.lvl", LevelWith({EndMarker(-100)}));
    RefPtr<CPLuaScript> main = RunMain(R"lua(
InitLevel("empty.lvl")
StartLevel()
ship = LoadRenderObject("crate.rdf", 10)
SetPTransformation(ship, 0, 0, 0, 0, 0, 0)
for i = 1, 5 do Shot("bolt", ship, 0, 0, 0, 0, -1, 0) end
TakeBonus(0, 0, 0)
Update()
stopped = "no"
StopLevel()
stopped = "yes"
while true do Update() end
)lua",
                                       1);
    EXPECT_EQ(weapons->GetInFlight().size(), 5u);
    // These 20 particles are the TakeBonus burst; the zero time step has not aged any of them
    // away.
    EXPECT_EQ(particles->CountParticles(), 20u);
    Run(1, 0.0f);
    ASSERT_EQ(Global(main.Get(), "stopped"), "yes") << Errors();
    EXPECT_TRUE(weapons->GetInFlight().empty());
    // The fired bolts return to the pool when StopLevel runs, so the pool reads six once the level
    // is stopped.
    EXPECT_EQ(weapons->FindPool("bolt")->size(), 6u) << "back in the pool";
    EXPECT_EQ(particles->CountParticles(), 0u);
    EXPECT_TRUE(particles->GetLiveSystems().empty());
}
} // namespace
