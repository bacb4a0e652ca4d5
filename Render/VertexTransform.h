#pragma once
// The per-frame vertex work of a moving object on its way into a vertex buffer: its 48-byte vertices moved
// into world space and its triangle indices shifted to where its vertices landed. Both run over every vertex
// and index drawn each frame, so they are written for the vector units: 4-wide on every x86-64, 8-wide where
// the processor has AVX2 (picked once, at run time; the build targets baseline x86-64).

#include "core/Math.h"
#include "Render/Vertex.h"

#include <cstddef>
#include <cstdint>

// The implementations of the vertex transform.
enum class PVertexKernel
{
    Sse,  // four floats at a time; every x86-64
    Avx2, // two vertices at a time in eight-float registers
};

// Whether this processor can run `kernel`.
bool CanRunVertexKernel(PVertexKernel kernel);
// The fastest kernel this processor runs.
PVertexKernel BestVertexKernel();

// Writes `count` vertices to `out` from `in`: positions times `w` with translation, normals times its 3x3
// part without, every other field copied bit for bit. The result is the same to the bit as Vec3Transform and
// Vec3TransformNormal give, whatever the kernel (no fused multiply-adds). A 16-byte aligned `out` is written
// with streaming stores: it is meant for memory the GPU reads, which the CPU won't read back. `out` and `in`
// must not overlap.
void TransformVertexRange(PVertex* out, const PVertex* in, size_t count, const PMatrix& w,
                          PVertexKernel kernel = BestVertexKernel());

// How far ahead of the vertex it is writing the transform asks for its source. An object's vertices are a few
// kilobytes of their own, read once a frame after the rasteriser has had the caches; the processor's own
// prefetcher stops at each page boundary and needs a few misses to start again.
inline constexpr size_t kVertexPrefetchAhead = 512;

// Asks for the first kVertexPrefetchAhead bytes TransformVertexRange will read from `in`: called for the next
// object while one is written, it lets the two prefetches cover the whole list.
void PrefetchTransformStart(const PVertex* in, size_t count);

// Writes `count` indices plus `base` to `out`, as 16-bit values (they wrap as the vertex buffers' do), with
// the second and third of every whole triangle swapped when `flip` is set; a last unfinished triangle is
// copied as it is.
void WriteShiftedIndices(uint16_t* out, const uint16_t* in, size_t count, uint32_t base, bool flip);

// The largest of `count` indices (0 for none).
uint16_t LargestIndex(const uint16_t* indices, size_t count);
