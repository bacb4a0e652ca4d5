/*
 * Loads effect text from "Data\Effects" (falling back to "simple.fx") and compiles it into a
 * device effect when the render device exists, else at the first Begin. After a failed compile,
 * Compile isn't tried again until Load or ReadAgain clears the flag. Each successful compile looks
 * up the "texN" parameters that SetTextures fills. ReadAgain builds the new effect aside and
 * changes members only on success.
 */
#include "Render/Effect.h"

#include "core/Log.h"
#include "files/FileReader.h"
#include "Render/Device/DeviceEffect.h"
#include "Render/Device/DeviceError.h"
#include "Render/RenderHost.h"
#include "Render/Texture.h"

#include <algorithm>

namespace
{
bool ReadEffectFile(const std::string& name, std::vector<uint8_t>& source)
{
    CPFileReader reader("Data\\Effects\\" + name);
    if (Failed(reader.Load()))
        return false;
    source.assign(reader.GetData(), reader.GetData() + reader.GetDataSize());
    return true;
}
} // namespace

// Out of line: the device effect it owns is a complete type only here.
CPEffect::CPEffect() = default;
CPEffect::~CPEffect() = default;

bool CPEffect::Load(const std::string& name)
{
    m_name = name;
    m_requestedName = name;
    // m_name already holds `name` here, so on fall-back only m_name changes to "simple.fx";
    // m_requestedName keeps the name asked for.
    if (!ReadEffectFile(name, m_source))
    {
        m_name = "simple.fx";
        if (!ReadEffectFile(m_name, m_source))
            return false;
    }
    m_compileFailed = false;
    // With no device, Load succeeds on reading alone; Compile then runs from Begin.
    return !GetRenderDevice() || Compile();
}

bool CPEffect::Compile()
{
    CPDevice* device = GetRenderDevice();
    // The failure flag keeps every later Begin from recompiling and logging the same error again.
    if (!device || m_compileFailed)
        return false;
    PEffectError error;
    const std::string_view text(reinterpret_cast<const char*>(m_source.data()), m_source.size());
    m_deviceEffect = CPDeviceEffect::Create(*device, text, &error);
    if (!m_deviceEffect)
    {
        m_compileFailed = true;
        LogDeviceError(__FILE__, __LINE__, P_FAIL);
        LogMessage(kLogError, "%s: %s", m_name.c_str(), error.ToString().c_str());
        return false;
    }
    FindTextureParameters();
    return true;
}

void CPEffect::FindTextureParameters()
{
    m_textureParameters.clear();
    // Stops at the first missing index: with tex0, tex1 and tex3, only two parameters are found.
    for (int i = 0;; ++i)
    {
        const int32_t parameter = m_deviceEffect->GetParameterByName("tex" + std::to_string(i));
        if (parameter < 0)
            break;
        m_textureParameters.push_back(parameter);
    }
}

bool CPEffect::ReadAgain(const std::string& name, std::string& error)
{
    const std::string path = "Data\\Effects\\" + name;
    std::vector<uint8_t> source;
    if (!ReadEffectFile(name, source))
    {
        error = path + ": the file can't be read";
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(source.data()), source.size());
    PEffectError why;
    std::unique_ptr<CPDeviceEffect> made;
    PCompiledEffect checked;
    CPDevice* device = GetRenderDevice();
    if (device)
        made = CPDeviceEffect::Create(*device, text, &why);
    // Without a device, the text is only checked by CompileEffect; `checked` is then dropped.
    if (device ? !made : !CompileEffect(text, checked, &why))
    {
        error = path + ": " + why.ToString();
        return false;
    }
    // With no device, `made` is null, so the old device effect goes and the new text compiles at
    // the next Begin.
    m_deviceEffect = std::move(made);
    if (m_deviceEffect)
        FindTextureParameters();
    else
        m_textureParameters.clear();
    m_source = std::move(source);
    m_name = name;
    m_requestedName = name;
    m_compileFailed = false;
    return true;
}

void CPEffect::SetTextures(CPTextureBlock* set)
{
    if (!m_deviceEffect || !set)
        return;
    // With 3 parameters and 2 textures, only tex0 and tex1 are set.
    const int32_t n = std::min(GetTextureParameterCount(), set->GetCount());
    for (int32_t i = 0; i < n; ++i)
        m_deviceEffect->SetTexture(m_textureParameters[static_cast<size_t>(i)],
                                   set->GetTexture(i)->GetDeviceTexture());
}

bool CPEffect::Begin(uint32_t& passes)
{
    if (!m_deviceEffect && !Compile())
        return false;
    return P_CHECK_DEVICE(m_deviceEffect->Begin(passes)) == P_OK;
}

// BeginPass, EndPass and End use m_deviceEffect unchecked, so they need a Begin that returned
// true.
bool CPEffect::BeginPass(uint32_t pass)
{
    return P_CHECK_DEVICE(m_deviceEffect->BeginPass(pass)) == P_OK;
}

void CPEffect::EndPass()
{
    P_CHECK_DEVICE(m_deviceEffect->EndPass());
}

void CPEffect::End()
{
    P_CHECK_DEVICE(m_deviceEffect->End());
}
