#pragma once
// Effects: the effect files of "Data\Effects" that set the rendering state of a material's passes, shared by
// file name through the effect manager. A file that can't be read or compiled falls back to "simple.fx".

#include "core/RefObject.h"

#include <string>
#include <unordered_map>
#include <vector>

class CPEffect : public CPRefObject
{
public:
    CPEffect() = default;
    ~CPEffect() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    // "CPEffect - " and the file name.
    std::string GetClassName() const override { return "CPEffect - " + m_name; }

    // Reads "Data\Effects\<name>"; when it can't be read, "Data\Effects\simple.fx" is read in its place
    // (and the effect is named after it). False when neither can be read.
    bool Load(const std::string& name);
    const std::string& GetName() const { return m_name; }
    // The effect file's text as loaded (for the device side).
    const std::vector<uint8_t>& GetSource() const { return m_source; }

private:
    std::string m_name;
    std::vector<uint8_t> m_source;
};

// One effect per requested file name. The cache holds no reference: an effect nobody uses goes away and is
// loaded again on the next request.
class CPEffectManager
{
public:
    CPEffectManager();
    ~CPEffectManager();
    CPEffectManager(const CPEffectManager&) = delete;
    CPEffectManager& operator=(const CPEffectManager&) = delete;

    // The effect of `name`, loaded on first request; "simple.fx" when `name` can't be loaded (cached under
    // `name`). The caller gets one counted reference.
    RefPtr<CPEffect> GetEffect(const std::string& name);
    // Forgets every entry that refers to `effect` (an effect calls it when it is destroyed).
    void Forget(const CPEffect* effect);

private:
    std::unordered_map<std::string, CPEffect*> m_cache;
};

extern CPEffectManager* g_pEffectManager;
