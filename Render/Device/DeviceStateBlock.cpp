/*
 * Records a chosen list of device states, reads their current values from a CPDevice with Capture
 * and writes them back with Apply. Every public Add method funnels into the private Add, which
 * keeps each (kind, index, state) triple once and in the order it was first added. Capture and
 * Apply walk that list in the same order. Scalar values and texture pointers live in each entry,
 * while the material and the three transform matrices are held once per block and used by
 * whichever entries name them. Until the first Capture, Apply writes the entries' initial zero
 * values and no texture.
 */
#include "Render/Device/DeviceStateBlock.h"

namespace
{
// Maps a transform state to its row in m_transforms: world goes to 0, view to 1, and every other
// value, projection among them, to 2.
int TransformSlot(uint32_t state)
{
    return state == kTsWorld ? 0 : state == kTsView ? 1 : 2;
}
} // namespace

void CPDeviceStateBlock::Add(Kind kind, uint32_t index, uint32_t state)
{
    // Linear search for an identical entry. Adding kTsView twice, or stage 1's texture twice,
    // leaves one entry, so Capture and Apply touch each state once.
    for (const PEntry& e : m_entries)
        if (e.kind == kind && e.index == index && e.state == state)
            return;
    // New entries go at the end, and that order is the order Apply sets the states in.
    m_entries.push_back({kind, index, state});
}

void CPDeviceStateBlock::AddRenderState(PRenderState state)
{
    Add(Kind::RenderState, 0, state);
}
void CPDeviceStateBlock::AddTextureStageState(uint32_t stage, PTextureStageState state)
{
    Add(Kind::TextureStage, stage, state);
}
void CPDeviceStateBlock::AddSamplerState(uint32_t sampler, PSamplerState state)
{
    Add(Kind::Sampler, sampler, state);
}
void CPDeviceStateBlock::AddTexture(uint32_t stage)
{
    Add(Kind::Texture, stage, 0);
}
void CPDeviceStateBlock::AddLightEnable(uint32_t light)
{
    Add(Kind::LightEnable, light, 0);
}
void CPDeviceStateBlock::AddMaterial()
{
    // Index and state are always 0 here, so at most one material entry can exist. The single
    // m_material field is therefore enough.
    Add(Kind::Material, 0, 0);
}
void CPDeviceStateBlock::AddTransform(PTransformState state)
{
    Add(Kind::Transform, 0, state);
}
void CPDeviceStateBlock::Clear()
{
    m_entries.clear();
}

// Each call overwrites what an earlier Capture stored, so Apply always restores the most recent
// capture.
void CPDeviceStateBlock::Capture(const CPDevice& device)
{
    for (PEntry& e : m_entries)
        switch (e.kind)
        {
        case Kind::RenderState:
            e.value = device.GetRenderState(PRenderState(e.state));
            break;
        case Kind::TextureStage:
            e.value = device.GetTextureStageState(e.index, PTextureStageState(e.state));
            break;
        case Kind::Sampler:
            e.value = device.GetSamplerState(e.index, PSamplerState(e.state));
            break;
        case Kind::Texture:
            // The pointer is stored as it is. ForgetTexture is how the block drops it when that
            // texture goes away.
            e.texture = device.GetTexture(e.index);
            break;
        case Kind::LightEnable:
            e.value = device.IsLightEnabled(e.index);
            break;
        case Kind::Material:
            // The material is stored in the block rather than in the entry; this works because
            // there is never more than one material entry.
            m_material = device.GetMaterial();
            break;
        case Kind::Transform:
            // Each transform state writes its own 16-float row, chosen by TransformSlot. Apply
            // uses the same mapping to read the row back.
            device.GetTransform(PTransformState(e.state), m_transforms[TransformSlot(e.state)]);
            break;
        }
}

void CPDeviceStateBlock::Apply(CPDevice& device) const
{
    // The method is const, so it can be applied any number of times. It replays the same captured
    // values until the next Capture.
    for (const PEntry& e : m_entries)
        switch (e.kind)
        {
        case Kind::RenderState:
            device.SetRenderState(PRenderState(e.state), e.value);
            break;
        case Kind::TextureStage:
            device.SetTextureStageState(e.index, PTextureStageState(e.state), e.value);
            break;
        case Kind::Sampler:
            device.SetSamplerState(e.index, PSamplerState(e.state), e.value);
            break;
        case Kind::Texture:
            device.SetTexture(e.index, e.texture);
            break;
        case Kind::LightEnable:
            // Any nonzero captured value counts as enabled.
            device.LightEnable(e.index, e.value != 0);
            break;
        case Kind::Material:
            device.SetMaterial(m_material);
            break;
        case Kind::Transform:
            device.SetTransform(PTransformState(e.state), m_transforms[TransformSlot(e.state)]);
            break;
        }
}

void CPDeviceStateBlock::ForgetTexture(const CPDeviceTexture* texture)
{
    // Only Texture entries holding exactly this pointer are cleared. After that, Apply sets no
    // texture on those stages instead of the destroyed one.
    for (PEntry& e : m_entries)
        if (e.kind == Kind::Texture && e.texture == texture)
            e.texture = nullptr;
}
