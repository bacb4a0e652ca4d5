/*
 * Compiles effect source into techniques, each a list of passes holding state assignments, and
 * plays them on the device. Begin walks every pass of the current technique and fills m_saved with
 * the states they touch; a sampler-object assignment is first expanded by ForEachState into that
 * sampler's states. BeginPass then applies one pass's assignments, and End writes m_saved back to
 * the device. Calls must go Begin, any number of BeginPass/EndPass pairs, then End. Texture
 * parameters hold pointers they do not own, and the device's registry callbacks clear them when a
 * texture or the device goes away.
 */
#include "Render/Device/DeviceEffect.h"

std::unique_ptr<CPDeviceEffect> CPDeviceEffect::Create(CPDevice& device, std::string_view source,
                                                       PEffectError* error)
{
    // On a compile error nothing is constructed, so no resource registers with the device.
    PCompiledEffect compiled;
    if (!CompileEffect(source, compiled, error))
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<CPDeviceEffect>(new CPDeviceEffect(device, std::move(compiled)));
}

// m_textures has one slot per parameter of any type, so a parameter index addresses it directly;
// slots of non-texture parameters stay null.
CPDeviceEffect::CPDeviceEffect(CPDevice& device, PCompiledEffect compiled)
    : CPDeviceResource(&device), m_compiled(std::move(compiled)),
      m_textures(m_compiled.parameters.size(), nullptr)
{
}

CPDeviceEffect::~CPDeviceEffect() = default;

// Clearing m_begun and m_inPass makes a later BeginPass or End answer P_INVALID_CALL instead of
// restoring states to a device that is gone.
void CPDeviceEffect::OnDeviceDestroyed()
{
    std::fill(m_textures.begin(), m_textures.end(), nullptr);
    m_saved.Clear();
    m_begun = m_inPass = false;
}

// One texture can be set on several parameters, so every slot holding it is cleared, not only the
// first.
void CPDeviceEffect::OnTextureDestroyed(CPDeviceTexture* texture)
{
    for (auto& t : m_textures)
        if (t == texture)
            t = nullptr;
    // m_saved may still list the texture as a value to restore.
    m_saved.ForgetTexture(texture);
}

// On duplicate names, the first technique wins.
int32_t CPDeviceEffect::FindTechnique(std::string_view name) const
{
    for (size_t i = 0; i < m_compiled.techniques.size(); ++i)
        if (m_compiled.techniques[i].name == name)
            return int32_t(i);
    return -1;
}

bool CPDeviceEffect::SetTechnique(int32_t index)
{
    // Begin saved the states of the current technique, so switching techniques mid-run would let
    // BeginPass set states that End never restores.
    if (m_begun || index < 0 || index >= GetTechniqueCount())
        return false;
    m_technique = index;
    return true;
}

bool CPDeviceEffect::SetTexture(int32_t parameter, CPDeviceTexture* texture)
{
    if (parameter < 0 || size_t(parameter) >= m_textures.size() ||
        m_compiled.parameters[size_t(parameter)].type != PEffectParameterType::Texture)
        return false;
    // A texture from another device is refused; null passes and clears the slot.
    if (texture && texture->GetDevice() != m_device)
        return false;
    m_textures[size_t(parameter)] = texture;
    return true;
}

CPDeviceTexture* CPDeviceEffect::GetTexture(int32_t parameter) const
{
    // Any out-of-range index, negative ones included, yields null, and Apply binds that null for
    // an unset texture.
    return parameter >= 0 && size_t(parameter) < m_textures.size() ? m_textures[size_t(parameter)] : nullptr;
}

template <class F> void CPDeviceEffect::ForEachState(const PEffectAssignment& a, F&& f) const
{
    if (a.kind != PEffectStateKind::SamplerObject)
    {
        f(a);
        return;
    }
    // Each sampler state is copied so that its stage can be replaced by the stage `a` names. For
    // example, a block of two states assigned to stage 1 yields two assignments with index 1.
    for (PEffectAssignment s : m_compiled.parameters[size_t(a.parameter)].samplerStates)
    {
        s.index = a.index;
        f(s);
    }
}

PStatus CPDeviceEffect::Begin(uint32_t& passes)
{
    // Zeroed first, so every failing call answers 0 passes.
    passes = 0;
    // m_technique is 0 by default, so an effect with no techniques would otherwise index an empty
    // vector.
    if (!m_device || m_begun || m_compiled.techniques.empty())
        return P_INVALID_CALL;
    const PEffectTechnique& technique = m_compiled.techniques[size_t(m_technique)];
    // States listed by an earlier Begin are dropped before the new list is built.
    m_saved.Clear();
    // The lambda only lists which states to save. Their values are read afterwards, in one
    // Capture, before any pass changes them.
    auto save = [&](const PEffectAssignment& a)
    {
        switch (a.kind)
        {
        case PEffectStateKind::RenderState:
            m_saved.AddRenderState(PRenderState(a.state));
            break;
        case PEffectStateKind::TextureStage:
            m_saved.AddTextureStageState(a.index, PTextureStageState(a.state));
            break;
        case PEffectStateKind::Sampler:
            m_saved.AddSamplerState(a.index, PSamplerState(a.state));
            break;
        case PEffectStateKind::Texture:
            m_saved.AddTexture(a.index);
            break;
        case PEffectStateKind::LightEnable:
            m_saved.AddLightEnable(a.index);
            break;
        case PEffectStateKind::Material:
            m_saved.AddMaterial();
            break;
        case PEffectStateKind::SamplerObject: // expanded by ForEachState
            break;
        }
    };
    for (const PEffectPass& pass : technique.passes)
        for (const PEffectAssignment& a : pass.assignments)
            ForEachState(a, save);
    // Capture runs after every pass has been walked, so a state set by several passes is saved
    // once, with its value from before the first pass.
    m_saved.Capture(*m_device);
    m_begun = true;
    passes = uint32_t(technique.passes.size());
    return P_OK;
}

void CPDeviceEffect::Apply(const PEffectAssignment& a, CPDevice& device)
{
    switch (a.kind)
    {
    case PEffectStateKind::RenderState:
        device.SetRenderState(PRenderState(a.state), a.value);
        break;
    case PEffectStateKind::TextureStage:
        device.SetTextureStageState(a.index, PTextureStageState(a.state), a.value);
        break;
    case PEffectStateKind::Sampler:
        device.SetSamplerState(a.index, PSamplerState(a.state), a.value);
        break;
    case PEffectStateKind::Texture:
        // The texture is looked up when the pass begins, so a SetTexture between passes takes
        // effect at the next BeginPass.
        device.SetTexture(a.index, GetTexture(a.parameter));
        break;
    case PEffectStateKind::SamplerObject: // expanded by ForEachState
        break;
    case PEffectStateKind::LightEnable:
        device.LightEnable(a.index, a.value != 0);
        break;
    case PEffectStateKind::Material:
    {
        // Read, change one field, write back: a diffuse assignment of {1, 0, 0, 1} replaces only
        // the diffuse colour, and the other fields keep their current values.
        PMaterial m = device.GetMaterial();
        const PColorValue colour = {a.vector[0], a.vector[1], a.vector[2], a.vector[3]};
        switch (a.state)
        {
        case kMaterialDiffuse:
            m.diffuse = colour;
            break;
        case kMaterialAmbient:
            m.ambient = colour;
            break;
        case kMaterialSpecular:
            m.specular = colour;
            break;
        case kMaterialEmissive:
            m.emissive = colour;
            break;
        default:
            // Every other material state sets the power, taken from a.value rather than from the
            // vector.
            m.power = StateToFloat(a.value);
            break;
        }
        device.SetMaterial(m);
        break;
    }
    }
}

PStatus CPDeviceEffect::BeginPass(uint32_t pass)
{
    if (!m_device || !m_begun || m_inPass)
        return P_INVALID_CALL;
    const PEffectTechnique& technique = m_compiled.techniques[size_t(m_technique)];
    if (pass >= technique.passes.size())
        return P_INVALID_CALL;
    for (const PEffectAssignment& a : technique.passes[pass].assignments)
        ForEachState(a, [&](const PEffectAssignment& s) { Apply(s, *m_device); });
    m_inPass = true;
    return P_OK;
}

PStatus CPDeviceEffect::EndPass()
{
    if (!m_inPass)
        return P_INVALID_CALL;
    // The pass's states stay on the device; only End puts them back.
    m_inPass = false;
    return P_OK;
}

PStatus CPDeviceEffect::End()
{
    if (!m_begun)
        return P_INVALID_CALL;
    // Without a device, only the bookkeeping is reset.
    if (m_device)
        m_saved.Apply(*m_device);
    m_saved.Clear();
    m_begun = m_inPass = false;
    return P_OK;
}
