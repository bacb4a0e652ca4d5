#include "Render/Effect.h"

#include "files/FileReader.h"

#include <cassert>

CPEffectManager* g_pEffectManager = nullptr;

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

CPEffect::~CPEffect()
{
    if (g_pEffectManager)
        g_pEffectManager->Forget(this);
}

bool CPEffect::Load(const std::string& name)
{
    m_name = name;
    if (ReadEffectFile(name, m_source))
        return true;
    m_name = "simple.fx";
    return ReadEffectFile(m_name, m_source);
}

CPEffectManager::CPEffectManager()
{
    assert(!g_pEffectManager);
    g_pEffectManager = this;
    m_cache.reserve(100);
}

CPEffectManager::~CPEffectManager()
{
    if (g_pEffectManager == this)
        g_pEffectManager = nullptr;
}

RefPtr<CPEffect> CPEffectManager::GetEffect(const std::string& name)
{
    // An entry whose effect is waiting for destruction is dead: it can't be handed out again.
    if (auto it = m_cache.find(name); it != m_cache.end() && !it->second->IsPending())
        return RefPtr<CPEffect>(it->second);
    RefPtr<CPEffect> effect = MakeRef<CPEffect>();
    if (!effect->Load(name))
    {
        effect = MakeRef<CPEffect>();
        effect->Load("simple.fx");
    }
    m_cache[name] = effect.Get();
    return effect;
}

void CPEffectManager::Forget(const CPEffect* effect)
{
    std::erase_if(m_cache, [effect](const auto& entry) { return entry.second == effect; });
}
