#include "Render/Material.h"

#include "Render/RenderBlock.h"
#include "Render/RenderHost.h"

#include <cassert>

CPMaterialManager* g_pMaterialManager = nullptr;

CPMaterial::CPMaterial(int32_t group, RefPtr<CPEffect> effect, RefPtr<CPTextureBlock> textureSet,
                       std::string name)
    : m_effect(std::move(effect)), m_textureSet(std::move(textureSet)), m_group(group),
      m_name(std::move(name))
{
}

void CPMaterial::Queue(CPIVBlock* piece)
{
    IPRenderHost* host = GetRenderHost();
    if (piece->indexCount == 0 || !host)
        return;
    host->AddDebugBoxes(*piece);
    m_queue.push_back(piece);
    if (!m_registered)
    {
        host->RegisterMaterial(this);
        m_registered = true;
    }
}

CPMaterialManager::CPMaterialManager()
{
    assert(!g_pMaterialManager);
    g_pMaterialManager = this;
}

CPMaterialManager::~CPMaterialManager()
{
    if (g_pMaterialManager == this)
        g_pMaterialManager = nullptr;
}

RefPtr<CPMaterial> CPMaterialManager::GetMaterial(int32_t group, const std::string& effectName,
                                                  const std::vector<std::string>& textureNames)
{
    RefPtr<CPEffect> effect = GetEffect(effectName);
    RefPtr<CPTextureBlock> textureSet = GetTextureSet(textureNames);
    return m_materials.Get({group, effect.Get(), textureSet.Get()},
                           [&] { return MakeRef<CPMaterial>(group, effect, textureSet, effectName); });
}

RefPtr<CPEffect> CPMaterialManager::GetEffect(const std::string& name)
{
    // An effect that doesn't compile shares the one cached "simple.fx".
    return m_effects.Load(name, "simple.fx");
}

RefPtr<CPTexture> CPMaterialManager::GetTexture(const std::string& name)
{
    // Every missing texture shares the one cached "error.tga" (read and decoded once). A texture takes its
    // file from the preload when it is there.
    const std::string fallback = "error.tga";
    return m_textures.Get(name,
                          [&]
                          {
                              RefPtr<CPTexture> texture = MakeRef<CPTexture>(&m_texturePreload);
                              if (!texture->Load(name) && name != fallback)
                                  texture = GetTexture(fallback);
                              return texture;
                          });
}

RefPtr<CPTextureBlock> CPMaterialManager::GetTextureSet(const std::vector<std::string>& names)
{
    std::vector<RefPtr<CPTexture>> textures;
    std::vector<const CPTexture*> key;
    for (const std::string& name : names)
    {
        textures.push_back(GetTexture(name));
        key.push_back(textures.back().Get());
    }
    return m_textureSets.Get(key, [&] { return MakeRef<CPTextureBlock>(std::move(textures)); });
}

void CPMaterialManager::ClearQueues()
{
    m_materials.ForEach([](CPMaterial& material) { material.ClearQueue(); });
}
