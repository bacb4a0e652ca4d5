// The per-frame vertex work of a dynamic object, 64k vertices: FillBuffers, which transforms the vertices
// (TransformVertices' work) and writes them and the indices to the buffers, timed in the same loop as a plain
// copy of the same vertex bytes. Counters: fill and copy throughput in millions of vertices per second over
// all iterations, and fill/copy: each iteration's fill speed over its copy's, the median over the iterations.
// A fill and its copy run back to back, so a shared host's drifting speed touches both alike, and the median
// leaves out the iterations another program's burst lands in.

#include "BenchSupport.h"

#include "core/RefObject.h"
#include "scene/RenderObject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t kVertices = 65536;

RefPtr<CPRenderObject> MakeObject()
{
    std::vector<PVertex> vertices(kVertices);
    for (size_t i = 0; i < kVertices; ++i)
    {
        const float f = static_cast<float>(i);
        vertices[i].position = {f, f * 0.5f, -f};
        vertices[i].normal = {0.0f, 0.6f, 0.8f};
        vertices[i].diffuse = 0xFFFFFFFFu;
        vertices[i].tex0 = {f * 0.001f, 0.5f};
    }
    std::vector<uint16_t> indices(kVertices);
    for (size_t i = 0; i < kVertices; ++i)
        indices[i] = static_cast<uint16_t>(i);
    RefPtr<CPRenderObject> object = MakeRef<CPRenderObject>("bench");
    object->SetVertices(std::move(vertices));
    object->SetIndices(std::move(indices));
    object->SetLocalMatrix(MatrixRotationYawPitchRoll(0.3f, 0.2f, 0.1f) * MatrixTranslation(1, 2, 3));
    object->UpdateTransform();
    return object;
}

void BM_FillBuffers64kVersusCopy(benchmark::State& state)
{
    RefPtr<CPRenderObject> object = MakeObject();
    std::vector<PVertex> vertexBuffer(kVertices);
    std::vector<uint16_t> indexBuffer(kVertices);
    std::vector<PVertex> copyBuffer(kVertices);
    const PVertex* source = object->GetWorldVertices().data();

    using Clock = std::chrono::steady_clock;
    Clock::duration fill{};
    Clock::duration copy{};
    std::vector<double> ratios; // each iteration's copy time over its fill time
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        object->FillBuffers(vertexBuffer.data(), indexBuffer.data(), 0);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        PVertex* destination = copyBuffer.data();
        benchmark::DoNotOptimize(destination); // the copy must not be dropped as unread
        std::memcpy(destination, source, kVertices * sizeof(PVertex));
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        fill += t1 - t0;
        copy += t2 - t1;
        if (t1 > t0)
            ratios.push_back(std::chrono::duration<double>(t2 - t1) / std::chrono::duration<double>(t1 - t0));
    }
    const double vertices = static_cast<double>(state.iterations()) * static_cast<double>(kVertices);
    const double fillSeconds = std::chrono::duration<double>(fill).count();
    const double copySeconds = std::chrono::duration<double>(copy).count();
    state.counters["fill_Mvert/s"] = vertices / fillSeconds / 1e6;
    state.counters["copy_Mvert/s"] = vertices / copySeconds / 1e6;
    state.counters["fill/copy"] = Median(ratios);
    object = nullptr;
    CollectDeletedObjects();
}
BENCHMARK(BM_FillBuffers64kVersusCopy)->Unit(benchmark::kMicrosecond);

// TransformVertices called on its own before FillBuffers, which then transforms again (the world vertices are
// not marked valid by it): what a caller pays for refreshing the world vertices first.
void BM_TransformThenFillBuffers64k(benchmark::State& state)
{
    RefPtr<CPRenderObject> object = MakeObject();
    std::vector<PVertex> vertexBuffer(kVertices);
    std::vector<uint16_t> indexBuffer(kVertices);
    for (auto _ : state)
    {
        object->TransformVertices();
        object->FillBuffers(vertexBuffer.data(), indexBuffer.data(), 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kVertices));
    object = nullptr;
    CollectDeletedObjects();
}
BENCHMARK(BM_TransformThenFillBuffers64k)->Unit(benchmark::kMicrosecond);
} // namespace
