#include "Render/VertexTransform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Every field differs from vertex to vertex; some colours and texture coordinates are float NaN and
// denormal patterns, which must come through as they are.
std::vector<PVertex> VariedMesh(size_t count)
{
    std::vector<PVertex> vertices(count);
    for (size_t i = 0; i < count; ++i)
    {
        const float f = static_cast<float>(i);
        vertices[i].position = {f * 0.37f - 3.0f, 1.5f - f * 0.11f, f * 0.05f + 1e-7f};
        vertices[i].normal = {0.6f - f * 0.003f, f * 0.01f - 0.8f, 0.1f * f};
        vertices[i].diffuse = i % 3 == 0 ? 0x7FA00001u : 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        vertices[i].specular = i % 4 == 1 ? 0xFFC00000u : uint32_t(i * 40503u);
        vertices[i].tex0 = {f / 7.0f, -f / 3.0f};
        uint32_t denormal = 0x00000001u + uint32_t(i);
        std::memcpy(&vertices[i].tex1.x, &denormal, sizeof(float));
        vertices[i].tex1.y = 0.25f;
    }
    return vertices;
}

// What the vertex math of core/Math.h makes of `in`, field by field.
std::vector<PVertex> Reference(const std::vector<PVertex>& in, const PMatrix& w)
{
    std::vector<PVertex> out = in;
    for (PVertex& v : out)
    {
        const PVector4 p = Vec3Transform(v.position, w);
        v.position = {p.x, p.y, p.z};
        v.normal = Vec3TransformNormal(v.normal, w);
    }
    return out;
}

// Each kernel this processor runs writes what the reference math makes, to the bit, for counts that end
// inside and outside the pairs the wide kernel takes, into aligned (streamed) and unaligned destinations;
// it writes nothing past the last vertex.
TEST(VertexTransformTest, EveryKernelWritesWhatTheVertexMathMakesToTheBit)
{
    const PMatrix matrices[] = {
        MatrixScaling(1.5f, 0.5f, 2.0f) * MatrixRotationYawPitchRoll(0.3f, -0.7f, 1.1f) *
            MatrixTranslation(4.0f, -2.0f, 0.5f),
        MatrixRotationZ(2.0f) * MatrixTranslation(0, 0, -9),
        MatrixScaling(-1e20f, 3e-20f, 1.0f),
    };
    for (const PVertexKernel kernel : {PVertexKernel::Sse, PVertexKernel::Avx2})
    {
        if (!CanRunVertexKernel(kernel))
            continue;
        for (const size_t count : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(37), size_t(64)})
            for (const size_t offset : {size_t(0), size_t(4), size_t(8)})
                for (const PMatrix& w : matrices)
                {
                    const std::vector<PVertex> mesh = VariedMesh(count);
                    const std::vector<PVertex> expected = Reference(mesh, w);
                    std::vector<unsigned char> bytes((count + 1) * sizeof(PVertex) + 16, 0xCD);
                    auto* out = reinterpret_cast<PVertex*>(bytes.data() + offset);
                    TransformVertexRange(out, mesh.data(), count, w, kernel);
                    const std::string where = "kernel " + std::to_string(int(kernel)) + ", count " +
                                              std::to_string(count) + ", offset " + std::to_string(offset);
                    if (count > 0)
                        EXPECT_EQ(std::memcmp(out, expected.data(), count * sizeof(PVertex)), 0) << where;
                    for (size_t b = offset + count * sizeof(PVertex); b < bytes.size(); ++b)
                        ASSERT_EQ(bytes[b], 0xCD) << where << ", byte " << b;
                }
    }
}

TEST(VertexTransformTest, TheBestKernelIsOneThisProcessorRuns)
{
    EXPECT_TRUE(CanRunVertexKernel(BestVertexKernel()));
    EXPECT_TRUE(CanRunVertexKernel(PVertexKernel::Sse));
}

// The largest index, wherever it lies: in the groups of eight read together or in those left after them.
TEST(VertexTransformTest, LargestIndexFindsTheLargestAnywhere)
{
    for (const size_t count : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(40), size_t(43)})
        for (size_t at = 0; at < count; ++at)
        {
            std::vector<uint16_t> indices(count);
            for (size_t k = 0; k < count; ++k)
                indices[k] = static_cast<uint16_t>(k % 5);
            indices[at] = 65535;
            EXPECT_EQ(LargestIndex(indices.data(), count), 65535) << "count " << count << ", at " << at;
            indices[at] = 40000; // above the signed 16-bit range, which a signed comparison would miss
            EXPECT_EQ(LargestIndex(indices.data(), count), 40000) << "count " << count << ", at " << at;
        }
    EXPECT_EQ(LargestIndex(nullptr, 0), 0);
}
} // namespace
