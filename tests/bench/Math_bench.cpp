// Figures for the matrix work done every frame: world matrices of an object tree, the vertex transform of
// dynamic objects, the frustum rebuild of a camera.
#include "core/Math.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void BM_MatrixMultiply(benchmark::State& state)
{
    // Not const, so that DoNotOptimize in the loop may treat it as changed and the product can't
    // be lifted out of the loop.
    PMatrix local = MatrixRotationYawPitchRoll(0.3f, 0.2f, 0.1f) * MatrixTranslation(1, 2, 3);
    const PMatrix parent = MatrixRotationZ(0.5f) * MatrixTranslation(-4, 5, 0);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(local);
        PMatrix world = local * parent;
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& state)
{
    // The same camera as the render stress scene: eye at z 14.5, y pointing down, a 4:3 view from
    // 10 to 500 units.
    PMatrix viewProjection = MatrixLookAtLH({0, 0, 14.5f}, {0, 0, 0}, {0, -1, 0}) *
                             MatrixPerspectiveFovLH(1.0995574f, 4.0f / 3.0f, 10.0f, 500.0f);
    PMatrix inverse;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(viewProjection);
        // Handing the call's result to DoNotOptimize keeps the inverse computed every iteration.
        benchmark::DoNotOptimize(MatrixInverse(viewProjection, inverse));
        benchmark::DoNotOptimize(inverse);
    }
}
BENCHMARK(BM_MatrixInverse);

// Positions with translation and normals without, as a dynamic object's vertices are refreshed.
void BM_TransformVertices(benchmark::State& state)
{
    // 1000 or 10,000 vertices, from the Args below.
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<PVector3> positions(count), normals(count), outPositions(count), outNormals(count);
    for (size_t i = 0; i < count; ++i)
    {
        const float f = static_cast<float>(i);
        positions[i] = {f, f * 0.5f, -f};
        normals[i] = Normalize(PVector3{1, f, 2});
    }
    const PMatrix world = MatrixRotationYawPitchRoll(0.3f, 0.2f, 0.1f) * MatrixTranslation(1, 2, 3);
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const PVector4 p = Vec3Transform(positions[i], world);
            // The world matrix is only rotation and translation, so w stays 1 and is dropped
            // without a divide.
            outPositions[i] = {p.x, p.y, p.z};
            outNormals[i] = Vec3TransformNormal(normals[i], world);
        }
        // Handing the buffers' addresses to DoNotOptimize keeps the loop's stores into them from
        // being discarded.
        benchmark::DoNotOptimize(outPositions.data());
        benchmark::DoNotOptimize(outNormals.data());
    }
    // Items are vertices, so 100 iterations over 10,000 report a million, and the rate reads as
    // vertices per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
}
BENCHMARK(BM_TransformVertices)->Arg(1000)->Arg(10000);
} // namespace
