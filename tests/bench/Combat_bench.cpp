// A fight at 60 frames a second: 10 weapons (bullets, rockets, seeking rockets, all exploding where they
// end) fire 500 shots a second up the play field into 200 enemies in play, while about 5000 particles live
// (trails, and a steady stream from the bench). Counters: the CPU time per frame of the weapons system's
// Update and of the particle manager's Update plus the FillBuffers of every live system, the shots in
// flight and particles alive, and the heap allocations per frame after the warm-up, which steady play must
// keep at 0 (the warm-up grows the pools and storage first). A second benchmark writes the quads of 5000
// particles and copies the same vertex bytes in the same loop: fill / copy is the quads' speed against a
// plain copy.
//
// No rendering device and no level file: the enemies are boxes put into play directly, and what would be
// submitted for drawing reaches no renderer.

#include "core/GlobalTimer.h"
#include "core/Random.h"
#include "game/Level.h"
#include "game/Spline.h"
#include "game/WeaponsSystem.h"
#include "particles/ParticlesManager.h"
#include "scene/RenderObject.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Every allocation of the bench binary is counted by its replaced operator new (Render_bench.cpp).
extern std::atomic<uint64_t> g_allocations;

namespace
{
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr float kShotsPerSecond = 500.0f;
constexpr int kEnemies = 200;
constexpr int kWarmUpFrames = 1200;
constexpr int kStreamPerFrame = 60; // with lifetime 1 s: about 4500 particles, the trails make up the rest

const char kWeapons[] = "w0 simple bolt;enemy;25;1;boom;none\n"
                        "w1 simple bolt;enemy;30;1;boom;none\n"
                        "w2 simple bolt;enemy;20;1;boom;none\n"
                        "w3 rocket bolt;enemy;15;2;boom;trail;0.1;0.3;none\n"
                        "w4 rocket bolt;enemy;18;2;boom;trail;0.1;0.3;none\n"
                        "w5 srocket bolt;enemy;12;3;boom;trail;0.1;0.3;none\n"
                        "w6 simple bolt;enemy;22;1;spark;none\n"
                        "w7 simple bolt;enemy;28;1;spark;none\n"
                        "w8 rocket bolt;enemy;16;2;spark;trail;0.1;0.3;none\n"
                        "w9 srocket bolt;enemy;14;3;boom;trail;0.1;0.3;none\n"
                        "boom s_explosion boom.tga;4;4;32;0.8;4;0.1;0.01;1,0.6,0.2;none\n"
                        "spark s_explosion spark.tga;2;2;20;0.4;2;0.1;0.01;1,1,1;none\n";

// The engine objects of one run; made and destroyed inside the benchmark.
struct PFight
{
    PFight()
    {
        SeedRandom(1);
        level = std::make_unique<CPLevel>();
        weapons = MakeRef<CPWeaponsSystem>();
        weapons->LoadText(kWeapons);
        particles = MakeRef<CPParticlesManager>();
        particles->LoadText("trail t.tga a.fx\nstream s.tga a.fx\ngib1 g.tga a.fx\n");
        // Enemies in rows across the upper part of the play field, ten to a formation.
        for (int i = 0; i < kEnemies / 10; ++i)
            formations.push_back(MakeRef<CPSpline>());
        for (int i = 0; i < kEnemies; ++i)
        {
            RefPtr<CPRenderObject> enemy = MakeRef<CPRenderObject>("enemy");
            enemy->AddBox(MakeRef<CPObb>(PVector3{}, PVector3{0.3f, 0.3f, 0.3f}));
            enemy->SetParentMatrix(
                MatrixTranslation(RandomUnit() * 14.0f - 7.0f, RandomUnit() * 12.0f - 8.5f, 0.0f));
            enemy->UpdateTransform();
            level->AddEnemy(formations[static_cast<size_t>(i) / 10].Get(), enemy.Get());
            enemies.push_back(std::move(enemy));
        }
    }
    ~PFight()
    {
        weapons = nullptr;
        particles = nullptr;
        level.reset();
        enemies.clear();
        formations.clear();
        while (HasDeletedObjects())
            CollectDeletedObjects();
        g_deltaTime = 0.0f;
    }

    // The warm-up's first step: every pool, the list in flight and every particle system grown at once to
    // more than the fight ever holds, as a game would find them after its busiest moment.
    void Prime()
    {
        for (const char* name : {"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9"})
            for (int i = 0; i < 100; ++i)
                weapons->Fire(name, {}, {0.0f, -1.0f, 0.0f});
        for (const char* name : {"boom", "spark"})
            for (int i = 0; i < 500; ++i)
                weapons->Fire(name, {}, {0.0f, -1.0f, 0.0f});
        weapons->Clear();
        for (const char* name : {"trail", "stream", "gib1"})
            for (int i = 0; i < CPParticleSystem::kMaxParticles; ++i)
                particles->Emit(name, PParticleEmission{});
        particles->Clear();
    }

    // One frame: firing, the weapons' update, the stream of particles, the particles' update and fill.
    void Frame(double& weaponsSeconds, double& particlesSeconds)
    {
        using Clock = std::chrono::steady_clock;
        g_deltaTime = kFrameTime;
        ++g_frameCounter;
        due += kShotsPerSecond * kFrameTime;
        for (; due >= 1.0f; due -= 1.0f)
        {
            const char name[3] = {'w', static_cast<char>('0' + next), '\0'};
            next = (next + 1) % 10;
            weapons->Fire(name, {RandomUnit() * 14.0f - 7.0f, 8.5f, 0.0f}, {0.0f, -1.0f, 0.0f});
        }
        const auto t0 = Clock::now();
        weapons->Update();
        const auto t1 = Clock::now();
        for (int i = 0; i < kStreamPerFrame; ++i)
        {
            PParticleEmission emission;
            emission.position = {RandomUnit() * 14.0f - 7.0f, RandomUnit() * 18.0f - 9.0f, 0.0f};
            emission.velocity = {0.0f, 1.0f, 0.0f};
            emission.halfSize = 0.2f;
            emission.growth = 0.1f;
            emission.lifetime = 1.0f;
            emission.fade = 1.0f;
            particles->Emit("stream", emission);
        }
        const auto t2 = Clock::now();
        particles->Update();
        int32_t vertex = 0;
        int32_t index = 0;
        for (const RefPtr<CPParticleSystem>& system : particles->GetLiveSystems())
        {
            system->FillBuffers(vertices.data() + vertex, indices.data() + index, vertex);
            vertex += system->GetVertexCount();
            index += system->GetIndexCount();
        }
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        weaponsSeconds += std::chrono::duration<double>(t1 - t0).count();
        particlesSeconds += std::chrono::duration<double>(t3 - t2).count();
    }

    std::unique_ptr<CPLevel> level;
    RefPtr<CPWeaponsSystem> weapons;
    RefPtr<CPParticlesManager> particles;
    std::vector<RefPtr<CPSpline>> formations;
    std::vector<RefPtr<CPRenderObject>> enemies;
    // Room for every particle the systems can hold.
    std::vector<PVertex> vertices = std::vector<PVertex>(3 * 4 * CPParticleSystem::kMaxParticles);
    std::vector<uint16_t> indices = std::vector<uint16_t>(3 * 6 * CPParticleSystem::kMaxParticles);
    float due = 0.0f;
    int next = 0;
};

void BM_CombatFrame(benchmark::State& state)
{
    PFight fight;
    fight.Prime();
    double weaponsSeconds = 0.0;
    double particlesSeconds = 0.0;
    for (int i = 0; i < kWarmUpFrames; ++i)
        fight.Frame(weaponsSeconds, particlesSeconds);
    weaponsSeconds = particlesSeconds = 0.0;
    double inFlight = 0.0;
    double alive = 0.0;
    const uint64_t allocationsBefore = g_allocations.load();
    for (auto _ : state)
    {
        fight.Frame(weaponsSeconds, particlesSeconds);
        inFlight += static_cast<double>(fight.weapons->GetInFlight().size());
        alive += static_cast<double>(fight.particles->CountParticles());
    }
    const double allocations = static_cast<double>(g_allocations.load() - allocationsBefore);
    const double frames = static_cast<double>(state.iterations());
    state.counters["weapons_us"] = weaponsSeconds / frames * 1e6;
    state.counters["particles_us"] = particlesSeconds / frames * 1e6;
    state.counters["in_flight"] = inFlight / frames;
    state.counters["particles"] = alive / frames;
    state.counters["enemies"] = static_cast<double>(fight.level->GetEnemies().size());
    state.counters["allocs/frame"] = allocations / frames;
}
BENCHMARK(BM_CombatFrame)->Iterations(3000)->Unit(benchmark::kMillisecond);

// 5000 particles of one system: FillBuffers and a plain copy of the same vertex bytes, timed in one loop.
void BM_ParticleFillVersusCopy(benchmark::State& state)
{
    constexpr int kParticles = 5000;
    constexpr size_t kVertices = 4 * kParticles;
    SeedRandom(1);
    RefPtr<CPParticleSystem> system = MakeRef<CPParticleSystem>();
    for (int i = 0; i < kParticles; ++i)
    {
        PParticleEmission emission;
        emission.position = {RandomUnit() * 14.0f - 7.0f, RandomUnit() * 18.0f - 9.0f, 0.0f};
        emission.halfSize = 0.2f;
        emission.lifetime = 1.0f + RandomUnit();
        emission.fade = i % 2 ? 1.0f : 0.0f;
        system->Emit(emission);
    }
    system->Advance(0.25f);
    std::vector<PVertex> vertexBuffer(kVertices);
    std::vector<uint16_t> indexBuffer(6 * kParticles);
    std::vector<PVertex> copyBuffer(kVertices);
    std::vector<PVertex> source(kVertices);
    system->FillBuffers(source.data(), indexBuffer.data(), 0);

    using Clock = std::chrono::steady_clock;
    Clock::duration fill{};
    Clock::duration copy{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        system->FillBuffers(vertexBuffer.data(), indexBuffer.data(), 0);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        PVertex* destination = copyBuffer.data();
        benchmark::DoNotOptimize(destination);
        std::memcpy(destination, source.data(), kVertices * sizeof(PVertex));
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        fill += t1 - t0;
        copy += t2 - t1;
    }
    const double vertices = static_cast<double>(state.iterations()) * static_cast<double>(kVertices);
    const double fillSeconds = std::chrono::duration<double>(fill).count();
    const double copySeconds = std::chrono::duration<double>(copy).count();
    state.counters["fill_Mvert/s"] = vertices / fillSeconds / 1e6;
    state.counters["copy_Mvert/s"] = vertices / copySeconds / 1e6;
    state.counters["fill/copy"] = copySeconds / fillSeconds;
    system = nullptr;
    CollectDeletedObjects();
}
BENCHMARK(BM_ParticleFillVersusCopy)->Unit(benchmark::kMicrosecond);
} // namespace
