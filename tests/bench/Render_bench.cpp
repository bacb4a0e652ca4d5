// The renderer under a stress scene, headless: 2000 objects of 200 vertices drawn for one frame at a time
// over 20 materials, and a static block of 50,000 vertices, for a fixed number of frames. Each frame runs as
// in the game: the objects are added to their blocks, the blocks submitted, then the renderer draws and
// presents. Counters, per frame:
//   fps         frames per second over the whole frame
//   ours_ms     our code's processor time (of the main thread, outside the device calls that reach GL):
//               add (objects into blocks) + refresh (FillBuffers into the buffers) + walk (the render tree,
//               materials, effects and the device's state tracking). Processor time rather than the clock's,
//               so that other programs taking the processor away don't count; waiting in GL does, as GL time
//   add_ms, refresh_ms, walk_ms   the three parts
//   gl_ms       time inside the device calls that reach GL (buffer locks and uploads, draws, clear,
//               present), the GPU's work included: Present waits for it with glFinish
//   gl_thread_ms  the main thread's processor time inside those calls
//   draws       draw calls;  kvertices  thousands of vertices drawn
//   copy_GBps   the speed of a plain memcpy of the vertex bytes the frame wrote (the pieces its refresh put
//               into the buffers), measured in every frame of the same run, after the frame, in processor
//               time as ours_ms is
//   copy_ms     that copy's time
//   ours/copy   what a frame's own work costs in copies of its vertex bytes: each frame's ours over its
//               copy, the median over the frames. A frame and its yardstick run within a fraction of a second, so
//               the machine's speed, which drifts on a shared host, is nearly the same for both; the median
//               leaves out the frames another program's burst of memory traffic lands in. ours_ms over
//               copy_ms is the same ratio of the means, outliers and all.
//   allocs      allocations (operator new) in the frame
//   gl_states   GL state changes the device made;  uniforms  uploads of its uniform block
//   upload_kb   kilobytes of vertex and index data sent to GL
//
// BM_StressScene spreads the 2000 objects over eight blocks of 250, refreshed every frame like the
// renderer's dynamic block, so that all of them are drawn. BM_StressSceneOneDynamicBlock puts them all into
// the renderer's dynamic block, as game code does: its 262,144 indices take two of the 20 pieces, the rest
// is skipped each frame (a piece, one per material, must fit whole). BM_SmallScene draws a frame of the
// demo game's size.

#include "BenchSupport.h"

#include "core/GameSettings.h"
#include "core/GlobalTimer.h"
#include "core/RefObject.h"
#include "platform/GLContext.h"
#include "platform/MainWindow.h"
#include "Render/Camera.h"
#include "Render/Device/Device.h"
#include "Render/Material.h"
#include "Render/PRender.h"
#include "Render/RenderBlock.h"
#include "scene/RenderObject.h"
#include "tests/Render/TestEffects.h"
#include "tools/common/Tga.h"

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Every allocation of the program is counted, so that a frame's can be reported.
std::atomic<uint64_t> g_allocations{0};

void* operator new(size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

namespace
{
constexpr int kObjects = 2000;
constexpr int kSmallObjects = 50;    // about what the demo game draws
constexpr int kSceneryObjects = 250; // 50,000 vertices
constexpr int kBlocks = 8;
constexpr int kMaterials = 20;
constexpr int kFrames = 100;
constexpr int kColumns = 10; // 10 x 20 = 200 vertices an object
constexpr int kRows = 20;

// Lit, textured, both faces: every triangle reaches the rasteriser.
const std::string kEffect = rendertest::OnePassEffect("Lighting = TRUE; DiffuseMaterialSource = Color1; "
                                                      "AmbientMaterialSource = Color1; ZEnable = TRUE; "
                                                      "ZWriteEnable = TRUE; CullMode = None;");

double Milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The processor time of the calling thread.
double ThreadMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void WriteFile(const std::filesystem::path& path, const void* bytes, size_t size)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(bytes), std::streamsize(size));
}

// A grid of kColumns x kRows vertices, 0.6 x 1.2 units, facing the camera.
RefPtr<CPRenderObject> GridObject(const RefPtr<CPMaterial>& material, float x, float y, float z, float angle)
{
    std::vector<PVertex> vertices;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
        {
            PVertex v;
            v.position = {0.6f * float(c) / (kColumns - 1) - 0.3f, 1.2f * float(r) / (kRows - 1) - 0.6f,
                          0.05f * float((c + r) % 3)};
            v.normal = {0.0f, 0.0f, -1.0f};
            v.diffuse = 0xFFFFFFFF;
            v.tex0 = {float(c) / (kColumns - 1), float(r) / (kRows - 1)};
            vertices.push_back(v);
        }
    std::vector<uint16_t> indices;
    for (int r = 0; r + 1 < kRows; ++r)
        for (int c = 0; c + 1 < kColumns; ++c)
        {
            const auto a = uint16_t(r * kColumns + c), b = uint16_t(a + 1), d = uint16_t(a + kColumns);
            indices.insert(indices.end(), {a, b, uint16_t(d + 1), a, uint16_t(d + 1), d});
        }
    RefPtr<CPRenderObject> object = MakeRef<CPRenderObject>("stress");
    object->SetVertices(std::move(vertices));
    object->SetIndices(std::move(indices));
    object->SetMaterial(material);
    object->SetLocalMatrix(MatrixRotationZ(angle) * MatrixTranslation(x, y, z));
    object->UpdateTransform();
    return object;
}

int64_t VerticesWritten(const CPRenderBlock& block)
{
    int64_t vertices = 0;
    for (const auto& [material, piece] : block.GetFramePieces())
        if (piece->valid)
            vertices += piece->vertexCount;
    return vertices;
}

// The scene in a scratch game directory, with a started renderer on a headless window.
class CPStressScene
{
public:
    bool Open(std::string& error)
    {
        char pattern[] = "/tmp/korvane-bench-XXXXXX";
        if (!mkdtemp(pattern))
        {
            error = "no scratch directory";
            return false;
        }
        m_dir = pattern;
        m_oldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        for (int e = 0; e < 5; ++e)
            WriteFile("Data/Effects/stress" + std::to_string(e) + ".fx", kEffect.data(), kEffect.size());
        WriteFile("Data/Effects/simple.fx", kEffect.data(), kEffect.size());
        for (int t = 0; t < 4; ++t)
        {
            std::vector<uint8_t> rgba;
            for (int i = 0; i < 64 * 64; ++i)
            {
                const bool odd = ((i % 64) / 8 + (i / 64) / 8) % 2;
                rgba.insert(rgba.end(), {uint8_t(odd ? 255 : 60 * t), uint8_t(odd ? 200 : 40), 100, 255});
            }
            const std::string tga = EncodeTgaRgba(64, 64, rgba.data());
            WriteFile("Data/Textures/stress" + std::to_string(t) + ".tga", tga.data(), tga.size());
        }

        g_screenWidth = 640;
        g_screenHeight = 480;
        g_fullScreen = 0;
        g_statistic = 0;
        g_bboxes = 0;
        if (!InitVideo(true, &error))
            return false;
        PWindowOptions options;
        options.title = "korvane bench";
        options.width = g_screenWidth;
        options.height = g_screenHeight;
        if (!CreateMainWindow(options, &error))
            return false;
        m_materials = std::make_unique<CPMaterialManager>();
        render = MakeRef<CPRender>();
        if (!render->Start())
        {
            error = "the renderer can't start";
            render = nullptr;
            return false;
        }
        RefPtr<CPPerspectiveCamera> camera = MakeRef<CPPerspectiveCamera>();
        camera->LookAt({0.0f, 0.0f, 14.5f}, {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
        camera->SetPerspective(1.0995574f, 10.0f, 500.0f);
        camera->Update();
        render->SetGroupCamera(kGameCameraGroup, camera);

        for (int m = 0; m < kMaterials; ++m)
            m_palette.push_back(m_materials->GetMaterial(10, "stress" + std::to_string(m % 5) + ".fx",
                                                         {"stress" + std::to_string(m / 5) + ".tga"}));
        for (int i = 0; i < kObjects; ++i)
            objects.push_back(
                GridObject(m_palette[size_t(i % kMaterials)], -8.0f + 16.0f * float(i % 50) / 49,
                           -6.0f + 12.0f * float(i / 50) / 39, -2.0f + 0.002f * float(i), 0.01f * float(i)));
        scenery = MakeRef<CPRenderBlock>();
        scenery->Create(0, 0);
        for (int i = 0; i < kSceneryObjects; ++i)
        {
            m_sceneryObjects.push_back(GridObject(m_palette[size_t(i % kMaterials)],
                                                  -8.0f + 16.0f * float(i % 25) / 24,
                                                  -6.0f + 12.0f * float(i / 25) / 9, -4.0f, 0.0f));
            scenery->AddObject(m_sceneryObjects.back().Get());
        }
        for (int b = 0; b < kBlocks; ++b)
        {
            blocks.push_back(MakeRef<CPRenderBlock>());
            blocks.back()->Create(0, 0);
        }
        PLight sun;
        sun.direction = {0.3f, 0.4f, -0.8f};
        m_sun = sun;
        // As many vertex bytes as a frame can write; filled once so that no copy meets a fresh page.
        const size_t most = size_t(kObjects + kSceneryObjects) * kColumns * kRows * sizeof(PVertex);
        m_copyFrom.assign(most, 0x5A);
        m_copyTo.assign(most, 0xA5);
        return true;
    }

    void Close()
    {
        if (render)
            render->Stop();
        render = nullptr;
        scenery = nullptr;
        blocks.clear();
        objects.clear();
        m_sceneryObjects.clear();
        m_palette.clear();
        CollectAllDeletedObjects();
        m_materials.reset();
        CollectAllDeletedObjects();
        ShutdownVideo();
        if (!m_oldDir.empty())
            std::filesystem::current_path(m_oldDir);
        std::error_code ignored;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ignored);
    }

    // What a frame cost, summed over the frames measured.
    struct PTotals
    {
        double add = 0, refresh = 0, walk = 0, gl = 0, glThread = 0, frame = 0;
        double copy = 0;
        std::vector<double> ratios; // each frame's ours over its copy
        int64_t draws = 0, vertices = 0, written = 0;
        uint64_t allocations = 0, glStates = 0, uniforms = 0, uploaded = 0;
    };

    // One frame: the game's part (objects into blocks, blocks submitted), then the renderer's. `spread`
    // puts the objects into the bench's own blocks, otherwise all into the renderer's dynamic block; a
    // `small` frame has only the first 50 objects, in the dynamic block, and no scenery.
    void Frame(bool spread, bool small, PTotals& totals)
    {
        using Clock = std::chrono::steady_clock;
        CPDevice& device = *render->GetDevice();
        ++g_frameCounter;
        g_deltaTime = 1.0f / 60.0f;
        const uint64_t allocations = g_allocations.load(std::memory_order_relaxed);
        const PDeviceCounters counters = device.GetCounters();
        const Clock::time_point start = Clock::now();
        const double cpuStart = ThreadMilliseconds();
        CPRenderBlock* dynamic = render->GetDynamicBlock();
        for (int i = 0; i < (small ? kSmallObjects : kObjects); ++i)
        {
            CPRenderBlock* block = spread ? blocks[size_t(i * kBlocks / kObjects)].Get() : dynamic;
            block->AddObject(objects[size_t(i)].Get());
        }
        if (spread)
            for (const RefPtr<CPRenderBlock>& block : blocks)
                block->Submit();
        if (!small)
            scenery->Submit();
        render->AddLight(m_sun);
        const double cpuAdded = ThreadMilliseconds();

        // The refresh the renderer starts its frame with, done here so that it is timed alone; the
        // renderer then finds the blocks written.
        const uint64_t glBefore = device.GetCounters().glNanoseconds;
        const uint64_t glThreadBefore = device.GetCounters().glThreadNanoseconds;
        const bool sceneryWritten = !small && scenery->IsDirty();
        if (spread)
            for (const RefPtr<CPRenderBlock>& block : blocks)
                block->Refresh();
        else
            dynamic->Refresh();
        if (!small)
            scenery->Refresh();
        const double cpuRefreshed = ThreadMilliseconds();
        // What the renderer will draw: the pieces the refresh wrote.
        for (const RefPtr<CPRenderBlock>& block : blocks)
            totals.vertices += VerticesWritten(*block);
        totals.vertices += VerticesWritten(*dynamic) + (small ? 0 : VerticesWritten(*scenery));
        // What this refresh wrote: the scenery only in the frame it was dirty.
        int64_t written = VerticesWritten(*dynamic) + (sceneryWritten ? VerticesWritten(*scenery) : 0);
        if (spread)
            for (const RefPtr<CPRenderBlock>& block : blocks)
                written += VerticesWritten(*block);
        const uint64_t glThreadAfterRefresh = device.GetCounters().glThreadNanoseconds;
        const double cpuCounted = ThreadMilliseconds(); // the counting above is the bench's, not ours

        render->Update();
        const Clock::time_point drawn = Clock::now();
        const double cpuDrawn = ThreadMilliseconds();
        const uint64_t glAfter = device.GetCounters().glNanoseconds;
        const uint64_t glThreadAfter = device.GetCounters().glThreadNanoseconds;
        if (spread)
            for (const RefPtr<CPRenderBlock>& block : blocks)
                block->Reset();

        // The yardstick, after the frame so that it leaves the frame's caches as they were: the same
        // number of vertex bytes copied from one place to another.
        const size_t bytes = size_t(written) * sizeof(PVertex);
        const double copyStart = ThreadMilliseconds();
        uint8_t* destination = m_copyTo.data();
        benchmark::DoNotOptimize(destination);
        std::memcpy(destination, m_copyFrom.data(), bytes);
        benchmark::ClobberMemory();
        const double copy = ThreadMilliseconds() - copyStart;
        totals.copy += copy;
        totals.written += written;

        const double refreshGl = double(glThreadAfterRefresh - glThreadBefore) / 1e6;
        const double updateGl = double(glThreadAfter - glThreadAfterRefresh) / 1e6;
        const double add = cpuAdded - cpuStart;
        const double refresh = cpuRefreshed - cpuAdded - refreshGl;
        const double walk = cpuDrawn - cpuCounted - updateGl;
        totals.add += add;
        totals.refresh += refresh;
        totals.walk += walk;
        if (copy > 0)
            totals.ratios.push_back((add + refresh + walk) / copy);
        totals.gl += double(glAfter - glBefore) / 1e6;
        totals.glThread += refreshGl + updateGl;
        totals.frame += Milliseconds(drawn - start);
        totals.draws += render->GetDrawCalls();
        totals.allocations += g_allocations.load(std::memory_order_relaxed) - allocations;
        totals.glStates += device.GetCounters().glStateChanges - counters.glStateChanges;
        totals.uniforms += device.GetCounters().uniformUploads - counters.uniformUploads;
        totals.uploaded += device.GetCounters().uploadedBytes - counters.uploadedBytes;
    }

    RefPtr<CPRender> render;
    RefPtr<CPRenderBlock> scenery;
    std::vector<RefPtr<CPRenderBlock>> blocks;
    std::vector<RefPtr<CPRenderObject>> objects;

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_oldDir;
    std::unique_ptr<CPMaterialManager> m_materials;
    std::vector<RefPtr<CPMaterial>> m_palette;
    std::vector<RefPtr<CPRenderObject>> m_sceneryObjects;
    PLight m_sun;
    std::vector<uint8_t> m_copyFrom, m_copyTo;
};

void RunStressScene(benchmark::State& state, bool spread, bool small = false)
{
    CPStressScene scene;
    std::string error;
    if (!scene.Open(error))
    {
        scene.Close();
        state.SkipWithError(("no renderer: " + error).c_str());
        return;
    }
    CPStressScene::PTotals warmUp;
    for (int i = 0; i < 5; ++i)
        scene.Frame(spread, small, warmUp);
    scene.render->GetDevice()->SetTiming(true);
    CPStressScene::PTotals totals;
    totals.ratios.reserve(size_t(state.max_iterations)); // no allocation of the bench's inside a frame
    for (auto _ : state)
        scene.Frame(spread, small, totals);
    const double frames = double(state.iterations());
    state.counters["fps"] = 1000.0 * frames / totals.frame;
    state.counters["ours_ms"] = (totals.add + totals.refresh + totals.walk) / frames;
    state.counters["add_ms"] = totals.add / frames;
    state.counters["refresh_ms"] = totals.refresh / frames;
    state.counters["walk_ms"] = totals.walk / frames;
    state.counters["gl_ms"] = totals.gl / frames;
    state.counters["gl_thread_ms"] = totals.glThread / frames;
    state.counters["draws"] = double(totals.draws) / frames;
    state.counters["kvertices"] = double(totals.vertices) / frames / 1000.0;
    state.counters["allocs"] = double(totals.allocations) / frames;
    state.counters["gl_states"] = double(totals.glStates) / frames;
    state.counters["uniforms"] = double(totals.uniforms) / frames;
    state.counters["upload_kb"] = double(totals.uploaded) / frames / 1024.0;
    state.counters["copy_ms"] = totals.copy / frames;
    state.counters["copy_GBps"] = double(totals.written) * sizeof(PVertex) / (totals.copy / 1000.0) / 1e9;
    state.counters["ours/copy"] = Median(totals.ratios);
    scene.Close();
}

void BM_StressScene(benchmark::State& state)
{
    RunStressScene(state, true);
}
BENCHMARK(BM_StressScene)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StressSceneOneDynamicBlock(benchmark::State& state)
{
    RunStressScene(state, false);
}
BENCHMARK(BM_StressSceneOneDynamicBlock)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame of the size the demo game draws: 50 objects (10,000 vertices) in the dynamic block, no scenery.
// What a frame costs besides its geometry.
void BM_SmallScene(benchmark::State& state)
{
    RunStressScene(state, false, true);
}
BENCHMARK(BM_SmallScene)->Iterations(10 * kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
