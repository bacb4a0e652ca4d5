#pragma once
// Materials: the shared pairing of a render group, an effect and a texture set that every drawn piece of
// geometry has. The material manager hands out one material per combination, and the effects, textures and
// texture sets they are made of, each shared through its cache.

#include "core/NamedCache.h"
#include "core/Reload.h"
#include "Render/Effect.h"
#include "Render/Texture.h"
#include "Render/TexturePreload.h"

#include <string>
#include <tuple>
#include <vector>

class CPIVBlock;

class CPMaterial : public CPCachedObject
{
public:
    CPMaterial() = default;
    CPMaterial(int32_t group, RefPtr<CPEffect> effect, RefPtr<CPTextureBlock> textureSet, std::string name);

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPMaterial"; }

    int32_t GetGroup() const { return m_group; }
    CPEffect* GetEffect() const { return m_effect.Get(); }
    // Draws with `effect` from now on (the material's cache key then needs the change too).
    void SetEffect(RefPtr<CPEffect> effect) { m_effect = std::move(effect); }
    CPTextureBlock* GetTextureSet() const { return m_textureSet.Get(); }
    // The effect's requested name (for reports).
    const std::string& GetName() const { return m_name; }

    // Queues a piece for this frame (pieces without indices are ignored), hands it to the renderer for the
    // bounding-box display, and enters the material into the renderer's render tree.
    void Queue(CPIVBlock* piece);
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

// One material per (group, effect, texture set), one effect and one texture per requested file name, one
// texture set per list of textures. Created at start-up. Its caches hold no references: an object nobody
// holds goes away, and the next request makes it again.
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
    // The effect of `name`, loaded on first request; "simple.fx" when `name` can't be loaded (cached under
    // `name`). The caller gets one counted reference.
    RefPtr<CPEffect> GetEffect(const std::string& name);
    // The texture of `name`, loaded on first request; "error.tga" when it can't be loaded (cached under
    // `name`). The caller gets one counted reference.
    RefPtr<CPTexture> GetTexture(const std::string& name);
    // The set of the textures of `names` in order; equal lists share one set. One counted reference.
    RefPtr<CPTextureBlock> GetTextureSet(const std::vector<std::string>& names);

    // Starts reading and decoding the texture files of `names` on a worker thread, for textures that will be
    // loaded soon (CPTexturePreload); the textures this manager makes take their files from it.
    void PreloadTextures(std::vector<std::string> names) { m_texturePreload.Start(std::move(names)); }
    // Waits for the preload and drops the files no texture took.
    void FinishTexturePreload() { m_texturePreload.Finish(); }

    // Reads a changed texture ("Data\Textures\...") or effect ("Data\Effects\...") file again into the
    // objects cached under its name (A-Z case ignored), so that whatever holds them shows the new version.
    // A name that had fallen back to "error.tga" or "simple.fx" gets an object of its own, which replaces the
    // fallback in the texture sets and materials first asked for with that name. A file that can't be read
    // again changes nothing (no fallback) and answers why; a file no cached name reads is not used.
    PReloadResult ReloadFile(const std::string& path);

    // Empties the draw queue of every material.
    void ClearQueues();
    size_t CountMaterials() const { return m_materials.Count(); }

private:
    void ReloadTextures(const std::string& path, PReloadResult& result);
    void ReloadEffects(const std::string& path, PReloadResult& result);

    CPNamedCache<CPEffect> m_effects;
    CPNamedCache<CPTexture> m_textures;
    CPNamedCache<CPTextureBlock, std::vector<const CPTexture*>> m_textureSets;
    CPNamedCache<CPMaterial, std::tuple<int32_t, const CPEffect*, const CPTextureBlock*>> m_materials;
    CPTexturePreload m_texturePreload;
};

extern CPMaterialManager* g_pMaterialManager;
