#pragma once
// The lights and the gamma ramp the renderer is given: the fields and their order are those of Direct3D 9, so
// that the GL device (Render/Device/) takes them as they are.

#include "core/Math.h" // Required for: PVector3

#include <cstdint>

struct PColorValue
{
    float r, g, b, a;
};

enum PLightType : uint32_t
{
    kLightPoint = 1,
    kLightSpot = 2, // lit as a point light
    kLightDirectional = 3,
};

// A light in world space.
struct PLight
{
    PLightType type = kLightDirectional;
    PColorValue diffuse = {1, 1, 1, 0};
    PColorValue specular = {0, 0, 0, 0};
    PColorValue ambient = {0, 0, 0, 0};
    PVector3 position = {0, 0, 0};
    PVector3 direction = {0, 0, 1};
    float range = 0;
    float falloff = 0;
    float attenuation0 = 0;
    float attenuation1 = 0;
    float attenuation2 = 0;
    float theta = 0;
    float phi = 0;
};

// Three ramps of 256 entries; entry j of a channel maps the 8-bit value j to (entry >> 8).
struct PGammaRamp
{
    uint16_t red[256];
    uint16_t green[256];
    uint16_t blue[256];
};

// Lights the device can hold and light at once.
inline constexpr uint32_t kMaxLights = 30;
