#pragma once
// Inside the GL device: the fixed-function pipeline as one GLSL program, and the uniform block (std140)
// through which the device hands it every state. The C++ structure mirrors the GLSL block byte for byte.

#include "Render/DeviceTypes.h" // Required for: kMaxLights, kStageCount

#include <cstddef>
#include <cstdint>

namespace fixedfunction
{
// Binding point of the uniform block and texture units of the stages.
inline constexpr uint32_t kUniformBinding = 0;

struct PLightBlock
{
    float diffuse[4];
    float specular[4];
    float ambient[4];
    float position[4];    // view space; w: light type
    float direction[4];   // view space, towards the light (directional lights); w: range
    float attenuation[4]; // 0, 1, 2
};

struct PUniformBlock
{
    float worldView[16]; // row-major for row vectors, as Direct3D keeps it
    float projection[16];
    float normalMatrix[16]; // inverse transpose of worldView's 3x3
    float pixelOffset[4];   // xy: offset in clip units per w; z: 1 to remap depth 0...w to -w...w
    float materialDiffuse[4];
    float materialAmbient[4];
    float materialSpecular[4];
    float materialEmissive[4];
    float globalAmbient[4];
    float materialPower[4];
    int32_t lightFlags[4]; // lighting, colour vertex, specular enable, normalize normals
    int32_t sources[4];    // diffuse, ambient, specular, emissive material colour sources
    int32_t lightInfo[4];  // enabled light count, local viewer
    float textureFactor[4];
    int32_t stageColor[kStageCount][4]; // op, arg1, arg2, arg0
    int32_t stageAlpha[kStageCount][4]; // op, arg1, arg2, arg0
    int32_t stageInfo[kStageCount][4];  // texture coordinate set, has texture
    float stageConstant[kStageCount][4];
    int32_t alphaTest[4]; // enabled, function, reference
    PLightBlock lights[kMaxLights];
};
static_assert(offsetof(PUniformBlock, pixelOffset) == 192);
static_assert(offsetof(PUniformBlock, lightFlags) == 304);
static_assert(offsetof(PUniformBlock, textureFactor) == 352);
static_assert(offsetof(PUniformBlock, stageColor) == 368);
static_assert(offsetof(PUniformBlock, alphaTest) == 496);
static_assert(offsetof(PUniformBlock, lights) == 512);
static_assert(sizeof(PLightBlock) == 96);
static_assert(sizeof(PUniformBlock) == 512 + 96 * kMaxLights);

extern const char* const kVertexShader;
extern const char* const kFragmentShader;
// The present pass: the back buffer through the brightness table into a rectangle.
extern const char* const kPresentVertexShader;
extern const char* const kPresentFragmentShader;
} // namespace fixedfunction
