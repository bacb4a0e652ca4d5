#pragma once
// Inside the GL device: the fixed-function pipeline in GLSL, and the uniform block (std140) through which the
// device hands it every state. The C++ structure mirrors the GLSL block byte for byte.
//
// The states that choose code paths (lighting on or off, each stage's operations and arguments, the alpha
// test's function) are constants of the program: every combination in use gets a program of its own, made
// from one source text, so a pixel runs only the operations its stages use. A software rasteriser runs both
// sides of a branch on a uniform, so a single program paid for every operation at every pixel. Everything
// else (matrices, lights, colours, the texture coordinate sets, the alpha reference) stays in the block.

#include "Render/Device/DeviceTypes.h" // Required for: kMaxLights, kStageCount

#include <cstddef>
#include <cstdint>
#include <string>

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

// The states that pick a program, with the values no code path reads set to zero, so that states which
// differ only there share one program.
struct PPipelineKey
{
    int32_t lighting = 0;
    int32_t specular = 0;
    int32_t stageColor[kStageCount][4] = {}; // op, arg1, arg2, arg0
    int32_t stageAlpha[kStageCount][4] = {}; // op, arg1, arg2, arg0
    int32_t alphaTest[2] = {};               // enabled, function

    bool operator==(const PPipelineKey& other) const = default;
};

// The key of the states the uniform block holds.
PPipelineKey MakePipelineKey(const PUniformBlock& block);
// The program's sources for a key. Equal keys give equal texts, run after run, so a driver's shader cache
// finds them again.
std::string MakeVertexShader(const PPipelineKey& key);
std::string MakeFragmentShader(const PPipelineKey& key);
// The present pass: the back buffer through the brightness table into a rectangle.
extern const char* const kPresentVertexShader;
extern const char* const kPresentFragmentShader;
} // namespace fixedfunction
