#pragma once
// Materials: the shared pairing of a render group, an effect and a texture set that every drawn piece of
// geometry has. The material manager hands out one material per combination; it also owns the effect and
// texture managers.

#include "core/RefObject.h"
#include "Render/Effect.h"
#include "Render/Texture.h"

#include <string>
#include <vector>

class CPIVBlock;

class CPMaterial : public CPRefObject
{
public:
    CPMaterial() = default;
    CPMaterial(int32_t group, RefPtr<CPEffect> effect, RefPtr<CPTextureBlock> textureSet, std::string name);
    ~CPMaterial() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPMaterial"; }

    int32_t GetGroup() const { return m_group; }
    CPEffect* GetEffect() const { return m_effect.Get(); }
    CPTextureBlock* GetTextureSet() const { return m_textureSet.Get(); }
    // The effect's requested name (for reports).
    const std::string& GetName() const { return m_name; }

    // Queues a piece for this frame (pieces without indices are ignored), hands it to the renderer for the
    // bounding-box display, and enters the material into the renderer's render tree.
    void Queue(CPIVBlock* piece);
    // Draws every queued piece (the renderer calls it once per pass of the effect).
    void DrawQueue();
    // Pieces to draw in the current frame (not counted); emptied after the frame's last pass.
    const std::vector<CPIVBlock*>& GetQueue() const { return m_queue; }
    void ClearQueue() { m_queue.clear(); }
    bool IsRegistered() const { return m_registered; }
    void SetRegistered(bool registered) { m_registered = registered; }

protected:
    RefPtr<CPEffect> m_effect;
    RefPtr<CPTextureBlock> m_textureSet;
    int32_t m_group = 0;
    std::vector<CPIVBlock*> m_queue;
    bool m_registered = false;
    std::string m_name;
};

// One material per (group, effect, texture set). Created at start-up; owns the effect and texture managers.
// Its list of materials holds no references.
class CPMaterialManager
{
public:
    CPMaterialManager();
    ~CPMaterialManager();
    CPMaterialManager(const CPMaterialManager&) = delete;
    CPMaterialManager& operator=(const CPMaterialManager&) = delete;

    // The material of render group `group`, the effect file `effectName` and the textures `textureNames` in
    // order; equal combinations share one material. The caller gets one counted reference.
    RefPtr<CPMaterial> GetMaterial(int32_t group, const std::string& effectName,
                                   const std::vector<std::string>& textureNames);
    // Empties the draw queue of every material.
    void ClearQueues();
    void Forget(const CPMaterial* material);
    const std::vector<CPMaterial*>& GetMaterials() const { return m_materials; }

private:
    CPEffectManager m_effects;
    CPTextureManager m_textures;
    std::vector<CPMaterial*> m_materials;
};

extern CPMaterialManager* g_pMaterialManager;
