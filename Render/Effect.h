#pragma once
// Effects: the effect files of "Data\Effects" that set the rendering state of a material's passes, shared by
// file name through the material manager's cache. A file that can't be read or compiled falls back to
// "simple.fx".

#include "core/NamedCache.h"
#include "Render/DeviceListener.h"

#include <memory>
#include <string>
#include <vector>

class CPDeviceEffect;
class CPTextureBlock;

class CPEffect : public CPCachedObject, public IPDeviceListener
{
public:
    CPEffect();
    ~CPEffect() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    // "CPEffect - " and the file name.
    std::string GetClassName() const override { return "CPEffect - " + m_name; }

    // Reads "Data\Effects\<name>"; when it can't be read, "Data\Effects\simple.fx" is read in its place
    // (and the effect is named after it). Compiles it when the renderer's device exists (else at the first
    // Begin). False when no file can be read or the text doesn't compile (logged with the reason).
    bool Load(const std::string& name);
    // Reads "Data\Effects\<name>" again into this effect, which from then on is named `name` (no fall-back):
    // the materials that hold it draw with the new states. Compiled now when the device exists, else only
    // checked. False with `error` ("<path>: line N: why") when the file can't be read or compiled: the effect
    // is then untouched.
    bool ReadAgain(const std::string& name, std::string& error);
    const std::string& GetName() const { return m_name; }
    // The name it was asked for by (GetName is "simple.fx" when that file could not be read).
    const std::string& GetRequestedName() const { return m_requestedName; }
    const std::vector<uint8_t>& GetSource() const { return m_source; }
    // Whether the effect has compiled for the device.
    bool IsCompiled() const { return m_deviceEffect != nullptr; }
    // Number of texture parameters "tex0", "tex1", ... up to the first missing one.
    int32_t GetTextureParameterCount() const { return static_cast<int32_t>(m_textureParameters.size()); }

    // Gives "tex0", "tex1", ... the textures of the set, as far as both go.
    void SetTextures(CPTextureBlock* set);
    // Saves the states the first technique sets and answers its number of passes. False when the effect has
    // no compiled form (it is then skipped).
    bool Begin(uint32_t& passes);
    bool BeginPass(uint32_t pass);
    void EndPass();
    // Restores the states Begin saved.
    void End();

    void OnDeviceLost() override {}
    void OnDeviceReset() override {}

private:
    bool Compile();

    // Fills the texture parameters from the device effect.
    void FindTextureParameters();

    std::string m_name;
    std::string m_requestedName;
    std::vector<uint8_t> m_source;
    std::unique_ptr<CPDeviceEffect> m_deviceEffect;
    std::vector<int32_t> m_textureParameters;
    bool m_compileFailed = false;
};
