#pragma once
// A chosen set of device states, captured and later put back: how effects restore what their passes
// changed, and how the text overlay leaves the device as it found it.

#include "Render/Device/Device.h" // Required for: CPDevice, the state enums

#include <vector>

class CPDeviceStateBlock
{
public:
    // Chooses states to capture; adding one twice keeps it once.
    void AddRenderState(PRenderState state);
    void AddTextureStageState(uint32_t stage, PTextureStageState state);
    void AddSamplerState(uint32_t sampler, PSamplerState state);
    void AddTexture(uint32_t stage);
    void AddLightEnable(uint32_t light);
    void AddMaterial();
    void AddTransform(PTransformState state);
    void Clear();
    bool IsEmpty() const { return m_entries.empty(); }

    // Reads the current value of every chosen state.
    void Capture(const CPDevice& device);
    // Sets every chosen state back to the value captured.
    void Apply(CPDevice& device) const;
    // A captured texture is being destroyed: it is put back as no texture.
    void ForgetTexture(const CPDeviceTexture* texture);

private:
    enum class Kind : uint8_t
    {
        RenderState,
        TextureStage,
        Sampler,
        Texture,
        LightEnable,
        Material,
        Transform,
    };
    struct PEntry
    {
        Kind kind;
        uint32_t index;
        uint32_t state;
        uint32_t value = 0;
        CPDeviceTexture* texture = nullptr;
    };
    void Add(Kind kind, uint32_t index, uint32_t state);

    std::vector<PEntry> m_entries;
    PMaterial m_material;
    float m_transforms[3][16] = {};
};
