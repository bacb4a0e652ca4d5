#pragma once
// A compiled effect bound to the device: its texture parameters take textures, and its passes set the
// device's states. Begin saves every state the current technique's passes set and End puts them back, so
// an effect leaves the device as it found it.

#include "Render/Device/Device.h"           // Required for: CPDevice, CPDeviceTexture, CPDeviceResource
#include "Render/Device/DeviceStateBlock.h" // Required for: CPDeviceStateBlock
#include "Render/Device/EffectParser.h"     // Required for: PCompiledEffect, PEffectError

#include <memory>
#include <string_view>
#include <vector>

class CPDeviceEffect final : public CPDeviceResource
{
public:
    // Compiles effect source for `device`. Null on a compile error, which `error` describes. The first
    // technique is current.
    static std::unique_ptr<CPDeviceEffect> Create(CPDevice& device, std::string_view source,
                                                  PEffectError* error = nullptr);
    ~CPDeviceEffect() override;

    const PCompiledEffect& GetCompiled() const { return m_compiled; }

    int32_t GetTechniqueCount() const { return int32_t(m_compiled.techniques.size()); }
    // Index of the technique named `name`, or -1.
    int32_t FindTechnique(std::string_view name) const;
    int32_t GetTechnique() const { return m_technique; }
    // Makes technique `index` current. Fails between Begin and End, or for an index out of range.
    bool SetTechnique(int32_t index);

    // Index of the parameter named `name` (case-sensitive, as "tex0"), or -1.
    int32_t GetParameterByName(std::string_view name) const { return m_compiled.FindParameter(name); }
    // Gives a texture parameter its texture (not owned; null clears it). Fails for other parameters.
    bool SetTexture(int32_t parameter, CPDeviceTexture* texture);
    CPDeviceTexture* GetTexture(int32_t parameter) const;

    // Saves the states the current technique sets and answers its number of passes.
    PStatus Begin(uint32_t& passes);
    // Sets the states of pass `pass`; a texture assignment takes the texture its parameter has now.
    PStatus BeginPass(uint32_t pass);
    PStatus EndPass();
    // Restores the states Begin saved.
    PStatus End();

private:
    CPDeviceEffect(CPDevice& device, PCompiledEffect compiled);
    void OnDeviceDestroyed() override;
    void OnTextureDestroyed(CPDeviceTexture* texture) override;
    // Calls `f` with each state `a` sets: `a` itself, or the states of the block of the sampler it assigns,
    // each on the stage `a` names.
    template <class F> void ForEachState(const PEffectAssignment& a, F&& f) const;
    void Apply(const PEffectAssignment& a, CPDevice& device);

    PCompiledEffect m_compiled;
    std::vector<CPDeviceTexture*> m_textures; // per parameter
    int32_t m_technique = 0;
    bool m_begun = false;
    bool m_inPass = false;
    CPDeviceStateBlock m_saved;
};
