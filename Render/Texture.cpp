#include "Render/Texture.h"

#include "core/Log.h"
#include "files/FileReader.h"
#include "Render/Device.h"
#include "Render/DeviceError.h"
#include "Render/PRender.h"

#include <algorithm>
#include <cassert>

CPTextureManager* g_pTextureManager = nullptr;

namespace
{
constexpr const char* kFallbackTexture = "error.tga";
} // namespace

CPTexture::~CPTexture()
{
    m_deviceTexture.reset();
    if (g_pTextureManager)
        g_pTextureManager->Forget(this);
}

bool CPTexture::Load(const std::string& name)
{
    m_name = name;
    CPFileReader reader("Data\\Textures\\" + name);
    if (Failed(reader.Load()))
        return false;
    m_fileBytes.assign(reader.GetData(), reader.GetData() + reader.GetDataSize());
    m_decodeFailed = false;
    return !(g_pRender && g_pRender->GetDevice()) || Decode();
}

bool CPTexture::Decode()
{
    CPDevice* device = g_pRender ? g_pRender->GetDevice() : nullptr;
    if (!device || m_decodeFailed)
        return false;
    std::string error;
    m_deviceTexture = device->CreateTextureFromFileInMemory(m_fileBytes.data(), m_fileBytes.size(), &error);
    // The file is decoded once, whatever the outcome; the device texture outlives resets.
    std::vector<uint8_t>().swap(m_fileBytes);
    if (!m_deviceTexture)
    {
        m_decodeFailed = true;
        LogDeviceError(__FILE__, __LINE__, P_FAIL);
        LogMessage(kLogError, "%s: %s\n", m_name.c_str(), error.c_str());
        return false;
    }
    return true;
}

CPDeviceTexture* CPTexture::GetDeviceTexture()
{
    if (!m_deviceTexture)
        Decode();
    return m_deviceTexture.get();
}

CPTextureBlock::CPTextureBlock(std::vector<RefPtr<CPTexture>> textures) : m_textures(std::move(textures)) {}

CPTextureBlock::~CPTextureBlock()
{
    if (g_pTextureManager)
        g_pTextureManager->Forget(this);
}

CPTextureManager::CPTextureManager()
{
    assert(!g_pTextureManager);
    g_pTextureManager = this;
    m_cache.reserve(100);
}

CPTextureManager::~CPTextureManager()
{
    if (g_pTextureManager == this)
        g_pTextureManager = nullptr;
}

RefPtr<CPTexture> CPTextureManager::GetTexture(const std::string& name)
{
    // An entry whose texture is waiting for destruction is dead: the collection will free it whatever its
    // count, so it can't be handed out again.
    if (auto it = m_cache.find(name); it != m_cache.end() && !it->second->IsPending())
        return RefPtr<CPTexture>(it->second);
    RefPtr<CPTexture> texture = MakeRef<CPTexture>();
    // Every missing texture shares the one cached "error.tga" (read and decoded once).
    if (!texture->Load(name) && name != kFallbackTexture)
        texture = GetTexture(kFallbackTexture);
    m_cache[name] = texture.Get();
    return texture;
}

RefPtr<CPTextureBlock> CPTextureManager::GetTextureSet(const std::vector<std::string>& names)
{
    std::vector<RefPtr<CPTexture>> textures;
    for (const std::string& name : names)
        textures.push_back(GetTexture(name));
    for (CPTextureBlock* set : m_sets)
        if (!set->IsPending() && set->GetTextures() == textures)
            return RefPtr<CPTextureBlock>(set);
    RefPtr<CPTextureBlock> set = MakeRef<CPTextureBlock>(std::move(textures));
    m_sets.push_back(set.Get());
    return set;
}

void CPTextureManager::Forget(const CPTexture* texture)
{
    std::erase_if(m_cache, [texture](const auto& entry) { return entry.second == texture; });
}

void CPTextureManager::Forget(const CPTextureBlock* set)
{
    std::erase(m_sets, set);
}
