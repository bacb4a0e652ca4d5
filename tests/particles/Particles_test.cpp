// Particles: a particle's life and colour, the quads a system writes, and the manager's table, emission and
// live list.

#include "core/GlobalTimer.h"
#include "core/Log.h"
#include "particles/ParticlesManager.h"
#include "particles/ParticleSystem.h"
#include "Render/Vertex.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace
{
// Checks particle systems and their manager by what they report. A system ages and moves its
// particles on each Advance, drops those past their lifetime, colours a particle through
// ParticleColour, and writes one textured quad per particle through FillBuffers. The manager loads
// a table of named systems from text or from Data/particles.dat, sends Emit to a system by name,
// keeps a list of systems that hold particles, advances them on Update by the global g_deltaTime,
// and takes a new table on ReloadFile. Emission builds every test's particle: at (1, 2, 3), moving
// one unit per second along x, with fade stored as 1 or 0.
PParticleEmission Emission(float lifetime, bool fade = false, float halfSize = 0.5f, float growth = 0.0f)
{
    PParticleEmission emission;
    emission.position = {1.0f, 2.0f, 3.0f};
    emission.velocity = {1.0f, 0.0f, 0.0f};
    emission.halfSize = halfSize;
    emission.growth = growth;
    emission.lifetime = lifetime;
    emission.fade = fade ? 1.0f : 0.0f;
    return emission;
}

// Collects the systems a test released.
class ParticleSystemTest : public ::testing::Test
{
protected:
    // Collection repeats until HasDeletedObjects is false, because collecting one object can leave
    // further objects to collect, as the manager fixture's note says.
    void TearDown() override
    {
        while (HasDeletedObjects())
            CollectDeletedObjects();
    }
};

TEST_F(ParticleSystemTest, ParticleIsRemovedInTheFirstUpdateThatFindsItOlderThanItsLifetime)
{
    // Frames of 1/8 s (exact in binary): ages 0.125 ... 0.5 after four updates, 0.625 after the fifth (0.5 is
    // not older than 0.5); the sixth still moves it, then removes it.
    RefPtr<CPParticleSystem> system = MakeRef<CPParticleSystem>();
    system->Emit(Emission(0.5f));
    for (int update = 1; update <= 5; ++update)
    {
        system->Advance(0.125f);
        ASSERT_EQ(system->GetParticles().size(), 1u) << "update " << update;
        EXPECT_FLOAT_EQ(system->GetParticles()[0].age, 0.125f * static_cast<float>(update));
        EXPECT_FLOAT_EQ(system->GetParticles()[0].position.x, 1.0f + 0.125f * static_cast<float>(update));
    }
    system->Advance(0.125f);
    EXPECT_TRUE(system->IsEmpty());
}

TEST_F(ParticleSystemTest, RemovalKeepsTheOrderOfTheOthersAndALifetimeThatIsNoNumberEndsAtOnce)
{
    RefPtr<CPParticleSystem> system = MakeRef<CPParticleSystem>();
    const float lifetimes[] = {1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f, 0.1f, 3.0f};
    for (float lifetime : lifetimes)
        system->Emit(Emission(lifetime));
    system->Advance(0.5f); // lifetime 0 is not exceeded at age 0
    // Both updates bring every particle to age 1.0. Lifetime 1.0 is reached but not exceeded, so
    // it stays. Lifetimes 0 and 0.1 are exceeded. The NaN lifetime goes, as the test name says.
    // The survivors 1, 2 and 3 keep their emission order.
    system->Advance(0.5f);
    std::vector<float> left;
    for (const PParticle& particle : system->GetParticles())
        left.push_back(particle.lifetime);
    EXPECT_EQ(left, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

TEST_F(ParticleSystemTest, ColourFollowsFadeAgeAndLifetime)
{
    const float inf = std::numeric_limits<float>::infinity();
    // With fade on, the top byte is 256 times the fraction of lifetime left, truncated and kept to
    // 8 bits, and the colour bits stay zero: age 0.5 of 2 leaves 3/4, which gives 192, or 0xC0.
    // Once the age reaches the lifetime, the result is transparent white. An infinite lifetime
    // gives opaque black, and without fade the result is opaque white at any age.
    const struct
    {
        bool fade;
        float age;
        float lifetime;
        uint32_t colour;
    } cases[] = {
        {false, 0.25f, 1.0f, 0xFFFFFFFFu},                                    // no fade: opaque white
        {false, 5.0f, 1.0f, 0xFFFFFFFFu},  {true, 0.25f, 1.0f, 0xC0000000u},  // 192: three quarters left
        {true, 0.0f, 1.0f, 0x00000000u},                                      // 256 wraps to 0
        {true, 0.5f, 2.0f, 0xC0000000u},   {true, 0.999f, 1.0f, 0x00000000u}, // 0.256 truncates to 0
        {true, 1.0f, 1.0f, 0x00FFFFFFu}, // lifetime reached: transparent white
        {true, 2.0f, 1.0f, 0x00FFFFFFu},   {true, 1.0f, inf, 0xFF000000u}, // never fades
    };
    for (const auto& c : cases)
    {
        PParticle particle;
        particle.fade = c.fade;
        particle.age = c.age;
        particle.lifetime = c.lifetime;
        EXPECT_EQ(ParticleColour(particle), c.colour) << c.fade << " " << c.age << " " << c.lifetime;
    }
}

TEST_F(ParticleSystemTest, QuadsAreSquaresInThePlaneOfTheParticleAndGrowthMayTurnThemInsideOut)
{
    RefPtr<CPParticleSystem> system = MakeRef<CPParticleSystem>();
    // Growth is -1 per second and there is no velocity, so the half-size goes from 0.5 to 0 after
    // 0.5 s and to -0.5 after 1 s, while the quad stays centred on (1, 2, 3).
    PParticleEmission shrinking = Emission(10.0f, false, 0.5f, -1.0f);
    shrinking.velocity = {};
    system->Emit(shrinking);
    system->Emit(Emission(10.0f, true));
    system->Advance(0.5f);
    EXPECT_FLOAT_EQ(system->GetParticles()[0].halfSize, 0.0f);
    system->Advance(0.5f);
    EXPECT_FLOAT_EQ(system->GetParticles()[0].halfSize, -0.5f);

    ASSERT_EQ(system->GetVertexCount(), 8);
    ASSERT_EQ(system->GetIndexCount(), 12);
    std::vector<PVertex> vertices(8);
    std::vector<uint16_t> indices(12);
    // The base vertex wraps in 16 bits as the buffers' indices do.
    EXPECT_EQ(system->FillBuffers(vertices.data(), indices.data(), 65534), 8);
    // Corners go (x-h, y-h), (x+h, y-h), (x+h, y+h), (x-h, y+h), with z unchanged. For h = -0.5
    // the first corner is (1.5, 2.5, 3), so a negative half-size mirrors the square.
    const PVector3 corners[4] = {
        {1.5f, 2.5f, 3.0f}, {0.5f, 2.5f, 3.0f}, {0.5f, 1.5f, 3.0f}, {1.5f, 1.5f, 3.0f}};
    const PVector2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(vertices[k].position, corners[k]) << k; // half-size -0.5: inside out
        EXPECT_EQ(vertices[k].tex0, uvs[k]) << k;
        EXPECT_EQ(vertices[k].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(vertices[4 + k].tex0, uvs[k]) << k;
    }
    EXPECT_EQ(vertices[4].position, (PVector3{1.5f, 1.5f, 3.0f})); // moved 1 unit, half-size 0.5
    EXPECT_EQ(vertices[4].diffuse, 0xE6000000u);                   // age 1 of 10: 9/10 of 256 is 230
    // Each quad k takes indices base+4k plus 0, 1, 2, 0, 2, 3. From 65534 the first quad runs past
    // 65535 to 0 and 1, and the second starts at 65538, which wraps to 2.
    const std::vector<uint16_t> expected = {65534, 65535, 0, 65534, 0, 1, 2, 3, 4, 2, 4, 5};
    EXPECT_EQ(indices, expected);
}

TEST_F(ParticleSystemTest, EmissionsBeyondTheBoundAreDropped)
{
    RefPtr<CPParticleSystem> system = MakeRef<CPParticleSystem>();
    for (int i = 0; i < CPParticleSystem::kMaxParticles; ++i)
        ASSERT_TRUE(system->Emit(Emission(1.0f)));
    // Emit reports a dropped emission by returning false. The dropped particle adds no vertices,
    // so the count stays at four per held particle.
    EXPECT_FALSE(system->Emit(Emission(1.0f)));
    EXPECT_EQ(system->GetVertexCount(), 4 * CPParticleSystem::kMaxParticles);
}

class ParticlesManagerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The manager is released first, so the collection loop frees it and then the systems it
        // held. g_deltaTime is reset because Update reads this global, which outlives the test.
        manager = nullptr;
        g_deltaTime = 0.0f;
        while (HasDeletedObjects()) // the manager, then its systems
            CollectDeletedObjects();
    }

    RefPtr<CPParticlesManager> manager = MakeRef<CPParticlesManager>();
};

TEST_F(ParticlesManagerTest, TableNamesSystemsAndALaterLineReplacesAnEarlierOne)
{
    // Each line gives a name, a texture and an effect. A line starting with // is skipped, fields
    // past the third are ignored, a quoted name may hold spaces, and a bare name still makes a
    // system. The second rocket line adds no fifth system, so six lines give four.
    manager->LoadText("rocket smoke.tga additive.fx\n"
                      "// a comment\n"
                      "gib1 dust.tga alpha.fx extra fields\n"
                      "lonely\n"
                      "rocket fire.tga additive.fx\n"
                      "\"two words\" x.tga y.fx\n");
    EXPECT_EQ(manager->CountSystems(), 4u);
    for (const char* name : {"rocket", "gib1", "lonely", "two words"})
        EXPECT_NE(manager->FindSystem(name), nullptr) << name;
    EXPECT_EQ(manager->FindSystem("Rocket"), nullptr) << "names are compared exactly";
    // A system's own GetName answers "particles", not its key in the table.
    EXPECT_EQ(manager->FindSystem("rocket")->GetName(), "particles");
}

TEST_F(ParticlesManagerTest, SystemsAreLiveWhileTheyHaveParticlesInTheOrderOfTheirFirstOne)
{
    manager->LoadText("a t.tga e.fx\nb t.tga e.fx\nc t.tga e.fx\n");
    // b's emission comes first, so b leads the live list. The emission to the unknown name adds no
    // particle, as the count of three shows.
    manager->Emit("b", Emission(0.15f));
    manager->Emit("nobody", Emission(1.0f));
    manager->Emit("a", Emission(1.0f));
    manager->Emit("b", Emission(1.0f));
    ASSERT_EQ(manager->GetLiveSystems().size(), 2u);
    EXPECT_EQ(manager->GetLiveSystems()[0].Get(), manager->FindSystem("b"));
    EXPECT_EQ(manager->GetLiveSystems()[1].Get(), manager->FindSystem("a"));
    EXPECT_EQ(manager->CountParticles(), 3u);

    g_deltaTime = 0.2f;
    manager->Update();
    manager->Update(); // b's short particle goes
    EXPECT_EQ(manager->CountParticles(), 2u);
    // Eight updates of 0.2 s take the 1 s particles past their lifetime with updates to spare, so
    // both systems end empty and leave the list.
    for (int i = 0; i < 6; ++i)
        manager->Update();
    EXPECT_TRUE(manager->GetLiveSystems().empty()) << "a system leaves in the update that finds it empty";
}

TEST_F(ParticlesManagerTest, ClearRemovesEveryParticleAndEmitMakesTheSystemLiveAgain)
{
    manager->LoadText("a t.tga e.fx\nb t.tga e.fx\n");
    manager->Emit("a", Emission(1.0f));
    manager->Emit("b", Emission(1.0f));
    // Clear empties every system and the live list at once, without an Update.
    manager->Clear();
    EXPECT_TRUE(manager->GetLiveSystems().empty());
    EXPECT_TRUE(manager->FindSystem("a")->IsEmpty());
    // Emitting into an emptied system puts it back on the live list.
    manager->Emit("b", Emission(1.0f));
    ASSERT_EQ(manager->GetLiveSystems().size(), 1u);
    EXPECT_EQ(manager->GetLiveSystems()[0].Get(), manager->FindSystem("b"));
    EXPECT_EQ(manager->CountParticles(), 1u);
}
// The manager started from a particle file in a scratch folder.
class ParticlesFileTest : public CPScratchDirTest
{
protected:
    void SetUp() override
    {
        CPScratchDirTest::SetUp();
        WriteDiskFile("Data/particles.dat", "a t.tga e.fx\nb t.tga e.fx\n");
        manager = MakeRef<CPParticlesManager>();
        ASSERT_TRUE(manager->Start());
    }

    void TearDown() override
    {
        // The manager and its systems are collected before the base TearDown runs, while the
        // scratch folder is still in place.
        manager = nullptr;
        while (HasDeletedObjects())
            CollectDeletedObjects();
        CPScratchDirTest::TearDown();
    }

    RefPtr<CPParticlesManager> manager;
};

// A live system of the old file keeps its particles until they are gone; new ones go to the new systems.
TEST_F(ParticlesFileTest, AChangedFileNamesTheSystemsOfLaterParticles)
{
    const CPParticleSystem* oldA = manager->FindSystem("a");
    manager->Emit("a", Emission(0.5f));
    WriteDiskFile("Data/particles.dat", "a t.tga e.fx\nc t.tga e.fx\nd t.tga e.fx\n");
    // The path differs from the file's own path in case and in its separator, and the reload still
    // takes it.
    const PReloadResult result = manager->ReloadFile("Data\\PARTICLES.dat");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(manager->CountSystems(), 3u);
    EXPECT_EQ(manager->FindSystem("b"), nullptr);
    ASSERT_NE(manager->FindSystem("a"), nullptr);
    // The reload builds a new system object even for a name the new file keeps.
    EXPECT_NE(manager->FindSystem("a"), oldA);
    manager->Emit("a", Emission(2.0f));
    ASSERT_EQ(manager->GetLiveSystems().size(), 2u);
    EXPECT_EQ(manager->GetLiveSystems()[0].Get(), oldA);
    g_deltaTime = 0.4f;
    // Three updates of 0.4 s. By the second, the old particle is past its 0.5 s (age 0.8). By the
    // third, the old system has left the list. The new particle, at age 1.2 of 2, stays.
    for (int i = 0; i < 3; ++i)
        manager->Update();
    g_deltaTime = 0.0f;
    ASSERT_EQ(manager->GetLiveSystems().size(), 1u) << "the old system left when its particle was gone";
    EXPECT_EQ(manager->GetLiveSystems()[0].Get(), manager->FindSystem("a"));
}

TEST_F(ParticlesFileTest, AFileThatNoLongerLoadsKeepsTheOldSystems)
{
    struct PCase
    {
        const char* what;
        const char* text; // null: the file is deleted
        const char* error;
    };
    const PCase cases[] = {
        {"empty", "", "Data\\particles.dat: no particle system is named in the file"},
        {"cut in a line", "a t.tga e.fx\nb t.tg",
         "Data\\particles.dat, line 2: the system b names no texture and effect"},
        {"deleted", nullptr, "Data\\particles.dat: the file can't be read"},
    };
    const CPParticleSystem* a = manager->FindSystem("a");
    // Each failing reload reports the path as given and, for a bad line, that line's number. The
    // table loaded at Start is kept, with the same system object for a.
    for (const PCase& c : cases)
    {
        if (c.text)
            WriteDiskFile("Data/particles.dat", c.text);
        else
            std::filesystem::remove("Data/particles.dat");
        const PReloadResult result = manager->ReloadFile("Data\\particles.dat");
        EXPECT_TRUE(result.used) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_EQ(manager->CountSystems(), 2u) << c.what;
        EXPECT_EQ(manager->FindSystem("a"), a) << c.what;
    }
    // Paths other than the manager's file are not taken, even one with the same file name.
    for (const char* path : {"Data\\weapons.dat", "particles.dat", "Data\\Textures\\t.tga"})
        EXPECT_FALSE(manager->ReloadFile(path).used) << path;
    manager->Stop();
    EXPECT_FALSE(manager->ReloadFile("Data\\particles.dat").used) << "a manager that doesn't run";
}
} // namespace
