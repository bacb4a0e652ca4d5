#pragma once
// Effect files: our own parser of the effect-file syntax for fixed-function state. It accepts parameter
// declarations (textures, samplers with sampler_state blocks, numbers, vectors, matrices, strings),
// techniques with passes, and in the passes render-state, texture-stage, sampler-state, texture, sampler,
// light-enable and material assignments, with values as names or numbers. Anything else, shader code
// included, is a compile error that names its line and its reason. docs/effects.md describes the syntax.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class PEffectStateKind : uint8_t
{
    RenderState,   // state: a PRenderState; value
    TextureStage,  // index: stage; state: a PTextureStageState; value
    Sampler,       // index: sampler; state: a PSamplerState; value
    Texture,       // index: stage; parameter: a texture parameter, or -1 for none
    SamplerObject, // index: sampler; parameter: a sampler parameter whose states and texture it applies
    LightEnable,   // index: light; value 0 or 1
    Material,      // state: a PEffectMaterialComponent; vector (colours) or value (power, float bits)
};

enum PEffectMaterialComponent : uint32_t
{
    kMaterialDiffuse,
    kMaterialAmbient,
    kMaterialSpecular,
    kMaterialEmissive,
    kMaterialPower,
};

// One state assignment, with the device's numbers already resolved.
struct PEffectAssignment
{
    PEffectStateKind kind = PEffectStateKind::RenderState;
    uint32_t index = 0;
    uint32_t state = 0;
    uint32_t value = 0; // floats are kept as their bits
    float vector[4] = {0, 0, 0, 0};
    int32_t parameter = -1;
    int32_t line = 0;
};

struct PEffectPass
{
    std::string name;
    std::vector<PEffectAssignment> assignments;
};

struct PEffectTechnique
{
    std::string name;
    std::vector<PEffectPass> passes;
};

enum class PEffectParameterType : uint8_t
{
    Texture,
    Sampler,
    Float, // float, half, double and their vectors and matrices
    Int,   // int, dword and their vectors
    Bool,
    String,
};

struct PEffectParameter
{
    std::string name;
    std::string typeName; // as written ("texture", "float4", "sampler2D" ...)
    PEffectParameterType type = PEffectParameterType::Float;
    std::vector<float> values; // the initialiser's numbers, if any (booleans as 0 and 1)
    std::string text;          // a string's initialiser
    // A sampler's sampler_state block: Sampler assignments (index 0) and at most one Texture assignment.
    std::vector<PEffectAssignment> samplerStates;
    int32_t line = 0;
};

struct PCompiledEffect
{
    std::vector<PEffectParameter> parameters;
    std::vector<PEffectTechnique> techniques;

    // Index of the parameter named `name` (names are case-sensitive), or -1.
    int32_t FindParameter(std::string_view name) const;
};

struct PEffectError
{
    int32_t line = 0;
    std::string message;

    // "line 12: unknown state 'ZEnabel'".
    std::string ToString() const;
};

// Compiles effect source. On failure answers false, leaves `out` empty and describes the first error.
bool CompileEffect(std::string_view source, PCompiledEffect& out, PEffectError* error = nullptr);
