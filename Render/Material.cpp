#include "Render/Material.h"

#include "Render/PRender.h"
#include "Render/RenderBlock.h"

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
    if (piece->indexCount == 0 || !g_pRender)
        return;
    g_pRender->AddDebugBoxes(*piece);
    m_queue.push_back(piece);
    if (!m_registered)
    {
        g_pRender->RegisterMaterial(this);
        m_registered = true;
    }
}

void CPMaterial::DrawQueue()
{
    if (!g_pRender)
        return;
    // Each draw hands the driver enough work to push the next piece out of the caches; asking for the next
    // piece before it spares the walk a miss per draw.
    for (size_t i = 0; i < m_queue.size(); ++i)
    {
        if (i + 1 < m_queue.size())
            m_queue[i + 1]->PrefetchForDraw();
        g_pRender->DrawBlock(*m_queue[i]);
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
    // Every missing texture shares the one cached "error.tga" (read and decoded once).
    return m_textures.Load(name, "error.tga");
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
