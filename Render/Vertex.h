#pragma once
// The render vertex: the 48-byte record of geometry files, render objects, vertex buffers and the GL device,
// which reads it straight from its buffers. The byte layout is fixed by the geometry file format and by the
// vertex effects, which address fields by offset. Colours are 0xAARRGGBB, so in memory their bytes are
// B, G, R, A.

#include "core/Math.h"

#include <cstddef> // Required for: offsetof
#include <cstdint>
#include <type_traits> // Required for: std::is_trivially_copyable_v

struct PVertex
{
    PVector3 position;     // bytes 0-11
    PVector3 normal;       // bytes 12-23
    uint32_t diffuse = 0;  // bytes 24-27, 0xAARRGGBB
    uint32_t specular = 0; // bytes 28-31, 0xAARRGGBB
    PVector2 tex0;         // bytes 32-39, texture coordinates of set 0
    PVector2 tex1;         // bytes 40-47, texture coordinates of set 1
};

static_assert(sizeof(PVertex) == 48, "the render vertex is 48 bytes");
static_assert(offsetof(PVertex, normal) == 12);
static_assert(offsetof(PVertex, diffuse) == 24);
static_assert(offsetof(PVertex, specular) == 28);
static_assert(offsetof(PVertex, tex0) == 32);
static_assert(offsetof(PVertex, tex1) == 40);
static_assert(std::is_trivially_copyable_v<PVertex>, "vertices are copied as bytes");
