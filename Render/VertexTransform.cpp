#include "Render/VertexTransform.h"

#include <algorithm>
#include <cstring>

namespace
{
using PFloat4 = float __attribute__((vector_size(16)));
using PFloat8 = float __attribute__((vector_size(32)));
using PShort8 = uint16_t __attribute__((vector_size(16)));

inline PFloat4 Load4(const void* p)
{
    PFloat4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Asks for the cache line `ahead` bytes past `p`. A hint only: it never faults, so it may reach past the end
// of the list (the address is made as an integer, not as a pointer past the list).
inline void Prefetch(const void* p, size_t ahead)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p) + ahead));
}

template <bool kStream> inline void Store4(void* p, PFloat4 v)
{
    if constexpr (kStream)
        __builtin_nontemporal_store(v, static_cast<PFloat4*>(p));
    else
        std::memcpy(p, &v, sizeof(v));
}

// Four floats at a time: a row of the matrix, or 16 bytes of a vertex. The vertex is built as three 16-byte
// pieces: (position, normal.x), (normal.y, normal.z, diffuse, specular), (texture coordinates). Colours pass
// through the float lanes only by shuffles and moves, which keep their bits. Each lane adds in the order
// Vec3Transform does, so the result is the same to the bit.
template <bool kStream> void TransformSse(PVertex* out, const PVertex* in, size_t count, const PMatrix& w)
{
    const PFloat4 r0 = Load4(w.m[0]);
    const PFloat4 r1 = Load4(w.m[1]);
    const PFloat4 r2 = Load4(w.m[2]);
    const PFloat4 r3 = Load4(w.m[3]);
    for (size_t i = 0; i < count; ++i)
    {
        const auto* v = reinterpret_cast<const unsigned char*>(&in[i]);
        auto* o = reinterpret_cast<unsigned char*>(&out[i]);
        Prefetch(v, kVertexPrefetchAhead);
        const PFloat4 a = Load4(v);      // p.x, p.y, p.z, n.x
        const PFloat4 b = Load4(v + 16); // n.y, n.z, diffuse, specular
        const PFloat4 texture = Load4(v + 32);
        const PFloat4 position = a[0] * r0 + a[1] * r1 + a[2] * r2 + r3;
        const PFloat4 normal = a[3] * r0 + b[0] * r1 + b[1] * r2;
        Store4<kStream>(o, __builtin_shufflevector(position, normal, 0, 1, 2, 4));
        Store4<kStream>(o + 16, __builtin_shufflevector(normal, b, 1, 2, 6, 7));
        Store4<kStream>(o + 32, texture);
    }
}

// The same arithmetic on two vertices at a time, one in each 128-bit half of the eight-float registers:
// half the instructions of the four-wide loop for the same memory traffic. Multiplies and adds stay apart
// (no "fma" target), so each lane rounds as the four-wide loop does.
template <bool kStream>
__attribute__((target("avx2"))) void TransformAvx2(PVertex* out, const PVertex* in, size_t count,
                                                   const PMatrix& w)
{
    const PFloat4 w0 = Load4(w.m[0]), w1 = Load4(w.m[1]), w2 = Load4(w.m[2]), w3 = Load4(w.m[3]);
    const PFloat8 r0 = __builtin_shufflevector(w0, w0, 0, 1, 2, 3, 0, 1, 2, 3);
    const PFloat8 r1 = __builtin_shufflevector(w1, w1, 0, 1, 2, 3, 0, 1, 2, 3);
    const PFloat8 r2 = __builtin_shufflevector(w2, w2, 0, 1, 2, 3, 0, 1, 2, 3);
    const PFloat8 r3 = __builtin_shufflevector(w3, w3, 0, 1, 2, 3, 0, 1, 2, 3);
    size_t i = 0;
    for (; i + 2 <= count; i += 2)
    {
        const auto* v = reinterpret_cast<const unsigned char*>(&in[i]);
        auto* o = reinterpret_cast<unsigned char*>(&out[i]);
        Prefetch(v, kVertexPrefetchAhead);
        Prefetch(v, kVertexPrefetchAhead + 64);
        // First vertex in the low half, second in the high half.
        const PFloat8 a = __builtin_shufflevector(Load4(v), Load4(v + 48), 0, 1, 2, 3, 4, 5, 6, 7);
        const PFloat8 b = __builtin_shufflevector(Load4(v + 16), Load4(v + 64), 0, 1, 2, 3, 4, 5, 6, 7);
        const PFloat8 position = __builtin_shufflevector(a, a, 0, 0, 0, 0, 4, 4, 4, 4) * r0 +
                                 __builtin_shufflevector(a, a, 1, 1, 1, 1, 5, 5, 5, 5) * r1 +
                                 __builtin_shufflevector(a, a, 2, 2, 2, 2, 6, 6, 6, 6) * r2 + r3;
        const PFloat8 normal = __builtin_shufflevector(a, a, 3, 3, 3, 3, 7, 7, 7, 7) * r0 +
                               __builtin_shufflevector(b, b, 0, 0, 0, 0, 4, 4, 4, 4) * r1 +
                               __builtin_shufflevector(b, b, 1, 1, 1, 1, 5, 5, 5, 5) * r2;
        const PFloat8 first = __builtin_shufflevector(position, normal, 0, 1, 2, 8, 4, 5, 6, 12);
        const PFloat8 second = __builtin_shufflevector(normal, b, 1, 2, 10, 11, 5, 6, 14, 15);
        Store4<kStream>(o, __builtin_shufflevector(first, first, 0, 1, 2, 3));
        Store4<kStream>(o + 16, __builtin_shufflevector(second, second, 0, 1, 2, 3));
        Store4<kStream>(o + 32, Load4(v + 32));
        Store4<kStream>(o + 48, __builtin_shufflevector(first, first, 4, 5, 6, 7));
        Store4<kStream>(o + 64, __builtin_shufflevector(second, second, 4, 5, 6, 7));
        Store4<kStream>(o + 80, Load4(v + 80));
    }
    if (i < count)
        TransformSse<kStream>(out + i, in + i, count - i, w);
}

bool DetectAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool g_hasAvx2 = DetectAvx2();

inline PShort8 LoadShort8(const uint16_t* p)
{
    PShort8 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void StoreShort8(uint16_t* p, PShort8 v)
{
    std::memcpy(p, &v, sizeof(v));
}
} // namespace

bool CanRunVertexKernel(PVertexKernel kernel)
{
    return kernel == PVertexKernel::Sse || g_hasAvx2;
}

PVertexKernel BestVertexKernel()
{
    return g_hasAvx2 ? PVertexKernel::Avx2 : PVertexKernel::Sse;
}

void TransformVertexRange(PVertex* out, const PVertex* in, size_t count, const PMatrix& w,
                          PVertexKernel kernel)
{
    const bool stream = reinterpret_cast<uintptr_t>(out) % 16 == 0;
    if (kernel == PVertexKernel::Avx2 && g_hasAvx2)
    {
        if (stream)
            TransformAvx2<true>(out, in, count, w);
        else
            TransformAvx2<false>(out, in, count, w);
    }
    else if (stream)
        TransformSse<true>(out, in, count, w);
    else
        TransformSse<false>(out, in, count, w);
}

void PrefetchTransformStart(const PVertex* in, size_t count)
{
    const size_t bytes = std::min(count * sizeof(PVertex), kVertexPrefetchAhead);
    for (size_t offset = 0; offset < bytes; offset += 64)
        Prefetch(in, offset);
}

// Eight triangles (24 indices, three registers) at a time when flipping, eight indices otherwise.
void WriteShiftedIndices(uint16_t* out, const uint16_t* in, size_t count, uint32_t base, bool flip)
{
    const auto b = static_cast<uint16_t>(base);
    const PShort8 add = {b, b, b, b, b, b, b, b};
    size_t k = 0;
    if (flip)
    {
        for (; k + 24 <= count; k += 24)
        {
            const PShort8 x = LoadShort8(in + k), y = LoadShort8(in + k + 8), z = LoadShort8(in + k + 16);
            StoreShort8(out + k, __builtin_shufflevector(x, y, 0, 2, 1, 3, 5, 4, 6, 8) + add);
            StoreShort8(out + k + 8, __builtin_shufflevector(x, y, 7, 9, 11, 10, 12, 14, 13, 15) + add);
            StoreShort8(out + k + 16, __builtin_shufflevector(z, z, 1, 0, 2, 4, 3, 5, 7, 6) + add);
        }
        for (; k + 3 <= count; k += 3)
        {
            out[k] = static_cast<uint16_t>(base + in[k]);
            out[k + 1] = static_cast<uint16_t>(base + in[k + 2]);
            out[k + 2] = static_cast<uint16_t>(base + in[k + 1]);
        }
    }
    else
    {
        for (; k + 8 <= count; k += 8)
            StoreShort8(out + k, LoadShort8(in + k) + add);
    }
    // What is left; with flip, the indices of an unfinished last triangle, which have nothing to swap with.
    for (; k < count; ++k)
        out[k] = static_cast<uint16_t>(base + in[k]);
}

uint16_t LargestIndex(const uint16_t* indices, size_t count)
{
    PShort8 largest = {};
    size_t k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const PShort8 v = LoadShort8(indices + k);
        largest = v > largest ? v : largest;
    }
    uint16_t most = 0;
    for (int lane = 0; lane < 8; ++lane)
        most = largest[lane] > most ? largest[lane] : most;
    for (; k < count; ++k)
        most = indices[k] > most ? indices[k] : most;
    return most;
}
