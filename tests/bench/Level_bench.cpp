// A level of N scenery objects and N / 25 formations (5000 and 200 at the largest), spread evenly down the
// scroll, one object per unit: the time to load it, and the CPU time per frame of the level's Update and
// DrawFrame while it scrolls through its first 1000 units at 30 frames a second. The per-frame figures should
// not grow with N: waking, sleeping, bonus tests and drawing touch only what is near the scroll position.
//
// No rendering device: render blocks are made without buffers, and what the tree submits reaches no
// renderer. The formations' own tasks (moving the clones) are not part of the level's frame and don't run.

#include "BenchSupport.h"

#include "core/GlobalTimer.h"
#include "core/Log.h"
#include "core/Random.h"
#include "files/Archive.h"
#include "files/FileWriter.h"
#include "game/Level.h"
#include "game/LevelFile.h"
#include "resources/Mesh.h"
#include "resources/RenderObjectLoader.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr int kScrollFrames = 30000; // 1000 units at 1 unit/s, 30 frames a second
constexpr float kFrameTime = 1.0f / 30.0f;

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A box of eight corners and twelve triangles with a collision box, named `name`.
void WriteBoxGeometry(const std::string& file, const std::string& name)
{
    PGeometryFile geometry;
    geometry.root.name = name;
    for (int i = 0; i < 8; ++i)
    {
        PVertex v;
        v.position = {(i & 1) ? 0.4f : -0.4f, (i & 2) ? 0.4f : -0.4f, (i & 4) ? 0.4f : -0.4f};
        v.normal = {0.0f, 0.0f, 1.0f};
        v.diffuse = 0xFFFFFFFFu;
        geometry.root.vertices.push_back(v);
    }
    geometry.root.indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                             2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    geometry.root.boxes.push_back({{0, 0, 0, 0}, {0.4f, 0.4f, 0.4f, 0}});
    CPFileWriter writer(file);
    WriteGeometryFile(geometry, writer);
    WriteBytes("Data/Meshes/" + file, writer.GetBuffer());
}

PLevelObject PlacedAt(const std::string& name, float x, float y)
{
    PLevelObject object;
    object.name = name;
    MatrixToFileColumns(MatrixTranslation(x, y, 0.0f) * MatrixRotationQuaternion(PQuaternion{1, 0, 0, 0}),
                        object.transform);
    return object;
}

std::string LevelName(int objects)
{
    return "bench" + std::to_string(objects) + ".lvl";
}

// N objects, one per unit down the scroll at random x; one bonus in twenty; a formation of three clones
// every 25 units, flying 10 units down; the end beyond the last.
void WriteLevel(int objects)
{
    PLevelFile level;
    level.hasLight = true;
    level.lightCount = 1;
    level.light.colour = 0xFFFFFF;
    for (int i = 0; i < objects; ++i)
    {
        const float x = RandomUnit() * 14.0f - 7.0f;
        level.objects.push_back(PlacedAt(i % 20 == 0 ? "bonus_life" : "crate", x, -static_cast<float>(i)));
    }
    PLevelObject end;
    end.name = "endlevel";
    end.transform[7] = -static_cast<float>(objects) - 30.0f;
    level.objects.push_back(end);
    for (int i = 0; i < objects / 25; ++i)
    {
        const float y = -static_cast<float>(i) * 25.0f - 5.0f;
        PSplineRecord spline;
        spline.header = "enemy-3-1-2-1-0";
        const PSplinePoint a{0.0f, y, 0.0f}, b{0.0f, y - 10.0f, 0.0f};
        spline.segments.push_back({a, b, {0.0f, y - 3.0f, 0.0f}, {0.0f, y - 6.0f, 0.0f}});
        level.splines.push_back(spline);
    }
    CPFileWriter writer(LevelName(objects));
    WriteLevelFile(writer, level);
    WriteBytes("Data/Levels/" + LevelName(objects), writer.GetBuffer());
}

// The game folder, the loader and the level, made once for every benchmark of the file.
struct PLevelBench
{
    PLevelBench()
    {
        char pattern[] = "/tmp/korvane-level-bench-XXXXXX";
        dir = mkdtemp(pattern);
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        CloseGameArchive();
        SeedRandom(7);
        WriteBoxGeometry("crate.geo", "crate");
        WriteBoxGeometry("bonus.geo", "bonus_life");
        WriteBoxGeometry("enemy.geo", "enemy");
        WriteBoxGeometry("player.geo", "player");
        auto text = [](const std::string& path, const std::string& body)
        { std::ofstream(path, std::ios::binary) << body; };
        text("Data/Meshes/crate.rdf", "geometry = crate.geo\n[crate]\n");
        text("Data/Meshes/bonus_life.rdf", "geometry = bonus.geo\n[bonus_life]\n");
        text("Data/Meshes/enemy.rdf", "geometry = enemy.geo\n[enemy]\n");
        text("Data/Meshes/player.rdf", "geometry = player.geo\n[player]\n");
        for (int objects : {1000, 5000, 20000})
            WriteLevel(objects);
        loader = std::make_unique<CPRenderObjectLoader>();
        level = std::make_unique<CPLevel>();
    }
    ~PLevelBench()
    {
        level.reset();
        loader.reset();
        CollectAllDeletedObjects();
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    std::filesystem::path old;
    std::unique_ptr<CPRenderObjectLoader> loader;
    std::unique_ptr<CPLevel> level;
};

PLevelBench& Bench()
{
    static std::unique_ptr<PLevelBench> bench;
    if (!bench)
    {
        bench = std::make_unique<PLevelBench>();
        AtBenchEnd([] { bench.reset(); });
    }
    return *bench;
}

void BM_LevelLoad(benchmark::State& state)
{
    CPLevel& level = *Bench().level;
    const std::string name = LevelName(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(level.Load(name));
        state.PauseTiming();
        CollectDeletedObjects(); // the previous level's tree goes
        CollectDeletedObjects();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LevelLoad)->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);

// One iteration is one frame; the timed part is the level's Update and DrawFrame.
void BM_LevelFrame(benchmark::State& state)
{
    CPLevel& level = *Bench().level;
    level.Load(LevelName(static_cast<int>(state.range(0))));
    level.Start();
    using Clock = std::chrono::steady_clock;
    Clock::duration update{};
    Clock::duration draw{};
    for (auto _ : state)
    {
        g_deltaTime = kFrameTime;
        const auto t0 = Clock::now();
        level.Update();
        const auto t1 = Clock::now();
        level.DrawFrame();
        const auto t2 = Clock::now();
        update += t1 - t0;
        draw += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double enemies = static_cast<double>(level.GetEnemies().size());
    const double scrolled = -level.GetScrollPosition();
    level.Stop();
    g_deltaTime = 0.0f;
    const double frames = static_cast<double>(state.iterations());
    state.counters["objects"] = static_cast<double>(state.range(0));
    state.counters["update_us"] = std::chrono::duration<double, std::micro>(update).count() / frames;
    state.counters["draw_us"] = std::chrono::duration<double, std::micro>(draw).count() / frames;
    state.counters["scrolled"] = scrolled;
    state.counters["enemies"] = enemies;
}
BENCHMARK(BM_LevelFrame)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Iterations(kScrollFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
} // namespace
