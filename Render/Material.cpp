#include "Render/Material.h"

#include "Render/PRender.h"
#include "Render/RenderBlock.h"

#include <algorithm>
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
    for (CPIVBlock* piece : m_queue)
        g_pRender->DrawBlock(*piece);
}

CPMaterial::~CPMaterial()
{
    if (g_pMaterialManager)
        g_pMaterialManager->Forget(this);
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
    RefPtr<CPEffect> effect = m_effects.GetEffect(effectName);
    RefPtr<CPTextureBlock> textureSet = m_textures.GetTextureSet(textureNames);
    for (CPMaterial* material : m_materials)
        if (!material->IsPending() && material->GetGroup() == group &&
            material->GetEffect() == effect.Get() && material->GetTextureSet() == textureSet.Get())
            return RefPtr<CPMaterial>(material);
    RefPtr<CPMaterial> material = MakeRef<CPMaterial>(group, effect, textureSet, effectName);
    m_materials.push_back(material.Get());
    return material;
}

void CPMaterialManager::ClearQueues()
{
    for (CPMaterial* material : m_materials)
        material->ClearQueue();
}

void CPMaterialManager::Forget(const CPMaterial* material)
{
    std::erase(m_materials, material);
}
