// The effect parser over arbitrary text: it compiles or fails with a line inside the text, and whatever
// it compiles refers only to parameters and indices that exist.

#include "FuzzSupport.h"

#include "Render/Device/DeviceTypes.h"
#include "Render/Device/EffectParser.h"

#include <algorithm>
#include <string_view>

namespace
{
// The parameter is -1 for none, or an index into the effect's parameters. Each kind then bounds
// its index and state by the device limits for that kind.
void CheckAssignment(const PCompiledEffect& effect, const PEffectAssignment& a)
{
    Check(a.parameter >= -1 && a.parameter < int32_t(effect.parameters.size()));
    switch (a.kind)
    {
    case PEffectStateKind::RenderState:
        Check(a.state < kRenderStateCount);
        break;
    case PEffectStateKind::TextureStage:
        Check(a.index < kMaxTextureStages && a.state < kTextureStageStateCount);
        break;
    case PEffectStateKind::Sampler:
        Check(a.index < kMaxTextureStages && a.state < kSamplerStateCount);
        break;
    case PEffectStateKind::Texture:
        Check(a.index < kMaxTextureStages);
        // A texture assignment may have no parameter, but a parameter it names must be a texture.
        Check(a.parameter < 0 ||
              effect.parameters[size_t(a.parameter)].type == PEffectParameterType::Texture);
        break;
    case PEffectStateKind::SamplerObject:
        // A sampler-object assignment always needs a parameter, and it must be a sampler.
        Check(a.index < kMaxTextureStages && a.parameter >= 0);
        Check(effect.parameters[size_t(a.parameter)].type == PEffectParameterType::Sampler);
        break;
    case PEffectStateKind::LightEnable:
        Check(a.index < kMaxLights);
        break;
    case PEffectStateKind::Material:
        // Material states run up to and including kMaterialPower.
        Check(a.state <= kMaterialPower);
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view source = InputText(data, size);
    PCompiledEffect effect;
    PEffectError error;
    if (!CompileEffect(source, effect, &error))
    {
        // Error lines are 1-based and the count is newlines plus one, so "a\nb" has 2 lines and an
        // empty text has 1.
        const auto lines = std::count(source.begin(), source.end(), '\n') + 1;
        Check(error.line >= 1 && error.line <= lines);
        Check(!error.message.empty());
        // A failed compile must leave no partial techniques or parameters behind.
        Check(effect.techniques.empty() && effect.parameters.empty());
        return 0;
    }
    Check(!effect.techniques.empty());
    // Sampler states stored inside parameters are checked as well as the assignments in each pass.
    for (const PEffectParameter& p : effect.parameters)
        for (const PEffectAssignment& a : p.samplerStates)
            CheckAssignment(effect, a);
    for (const PEffectTechnique& t : effect.techniques)
        for (const PEffectPass& pass : t.passes)
            for (const PEffectAssignment& a : pass.assignments)
                CheckAssignment(effect, a);
    return 0;
}
