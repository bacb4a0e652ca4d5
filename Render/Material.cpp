/*
 * Builds and caches the renderer's materials, effects, textures and texture sets, and reads
 * changed files into them again. A request goes from GetMaterial to GetEffect and GetTextureSet,
 * and from there to GetTexture. Each one is answered from its cache or made once, with "simple.fx"
 * or "error.tga" standing in for a file that can't be loaded. Cache keys are the addresses of the
 * parts, so names that fall back share one object. ReloadFile later splits such a name off onto an
 * object of its own and rekeys the sets and materials that used the fallback.
 */
#include "Render/Material.h"

#include "core/Strings.h" // Required for: AsciiEqualsIgnoreCase()
#include "Render/RenderBlock.h"
#include "Render/RenderHost.h"

#include <cassert>

// Set by the manager's constructor and cleared by its own destructor.
CPMaterialManager* g_pMaterialManager = nullptr;

CPMaterial::CPMaterial(int32_t group, RefPtr<CPEffect> effect, RefPtr<CPTextureBlock> textureSet,
                       std::string name)
    : m_effect(std::move(effect)), m_textureSet(std::move(textureSet)), m_group(group),
      m_name(std::move(name))
{
}

// Registration happens once, until the renderer drops the material's record and calls
// SetRegistered(false). After that, the next piece registers the material again.
void CPMaterial::Queue(CPIVBlock* piece)
{
    IPRenderHost* host = GetRenderHost();
    // Without a host nothing would ever draw or empty the queue, so the piece is not kept.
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
    // Only one manager may exist at a time.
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
    // The key holds the addresses of the effect and the texture set, not the effect name. Two
    // effect names that both fell back to "simple.fx", with the same group and textures, share one
    // material, which keeps the first name. That stored name is how ReloadEffects later finds the
    // material.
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
    // If "error.tga" itself can't be read, the name check stops the recursion and the failed
    // texture is cached as it is.
    return m_textures.Get(name,
                          [&]
                          {
                              // The preload pointer lets Load take a file already read on the
                              // worker thread.
                              RefPtr<CPTexture> texture = MakeRef<CPTexture>(&m_texturePreload);
                              if (!texture->Load(name) && name != fallback)
                                  texture = GetTexture(fallback);
                              return texture;
                          });
}

RefPtr<CPTextureBlock> CPMaterialManager::GetTextureSet(const std::vector<std::string>& names)
{
    // The textures vector keeps the references until a new set takes them; on a cache hit they are
    // simply released.
    std::vector<RefPtr<CPTexture>> textures;
    std::vector<const CPTexture*> key;
    for (const std::string& name : names)
    {
        textures.push_back(GetTexture(name));
        key.push_back(textures.back().Get());
    }
    // The key is the list of texture addresses. So ["a.tga"] and ["b.tga"], both fallen back to
    // "error.tga", give equal keys and one set, which keeps the names of the first request.
    return m_textureSets.Get(key, [&] { return MakeRef<CPTextureBlock>(std::move(textures), names); });
}

PReloadResult CPMaterialManager::ReloadFile(const std::string& path)
{
    PReloadResult result;
    // Textures are handled before effects; each step may only set `used` and the first error.
    ReloadTextures(path, result);
    ReloadEffects(path, result);
    return result;
}

namespace
{
// The live objects of `cache` whose key names the file `path` in `folder`, A-Z case ignored as the file
// lookup does; each held while it is worked on.
template <class T>
std::vector<std::pair<std::string, RefPtr<T>>> CachedUnder(const CPNamedCache<T>& cache, const char* folder,
                                                          const std::string& path)
{
    std::vector<std::pair<std::string, RefPtr<T>>> found;
    cache.ForEachEntry(
        [&](const std::string& key, T& object)
        {
            // Example: the path "data\textures\Rock.tga" matches the key "rock.tga" under the
            // folder "Data\Textures\", since A-Z case is ignored. Objects still pending are
            // skipped.
            if (!object.IsPending() && AsciiEqualsIgnoreCase(path, folder + key))
                found.emplace_back(key, RefPtr<T>(&object));
        });
    return found;
}

void NoteError(PReloadResult& result, std::string error)
{
    // Only the first error of a reload is kept.
    if (result.error.empty())
        result.error = std::move(error);
}
} // namespace

void CPMaterialManager::ReloadTextures(const std::string& path, PReloadResult& result)
{
    for (const auto& [cachedName, cachedTexture] : CachedUnder(m_textures, "Data\\Textures\\", path))
    {
        const std::string& name = cachedName;
        const RefPtr<CPTexture>& texture = cachedTexture;
        result.used = true;
        std::string error;
        // A texture made under its own name holds its own file and is read again in place, so
        // every holder sees the new version.
        if (texture->GetName() == name)
        {
            if (!texture->ReadAgain(name, error))
                NoteError(result, std::move(error));
            continue;
        }
        // The name shares the fallback texture: it gets its own, in the sets made for it.
        RefPtr<CPTexture> loaded = MakeRef<CPTexture>();
        // The new texture reads the file itself, without the preload; if that fails, the name
        // keeps the fallback.
        if (!loaded->ReadAgain(name, error))
        {
            NoteError(result, std::move(error));
            continue;
        }
        // ForgetKey and then Get put the new texture under the name; the fallback stays cached
        // under its own name.
        m_textures.ForgetKey(name);
        m_textures.Get(name, [&] { return loaded; });
        // The sets are gathered first and rekeyed after the walk, so the cache is not changed
        // while ForEach walks it; each RefPtr keeps its set alive meanwhile.
        std::vector<RefPtr<CPTextureBlock>> sets;
        m_textureSets.ForEach(
            [&](CPTextureBlock& set)
            {
                if (!set.IsPending())
                    sets.emplace_back(&set);
            });
        for (const RefPtr<CPTextureBlock>& set : sets)
        {
            std::vector<const CPTexture*> key;
            for (size_t i = 0; i < set->GetTextures().size(); ++i)
            {
                // Only slots first asked for with this name and still holding the fallback are
                // replaced; slots of other names sharing that fallback keep it. Every gathered set
                // is rekeyed from its current textures, changed or not.
                if (i < set->GetNames().size() && set->GetNames()[i] == name && set->GetTextures()[i] == texture)
                    set->ReplaceTexture(i, loaded);
                key.push_back(set->GetTextures()[i].Get());
            }
            m_textureSets.Rekey(set.Get(), key);
        }
    }
}

void CPMaterialManager::ReloadEffects(const std::string& path, PReloadResult& result)
{
    for (const auto& [cachedName, cachedEffect] : CachedUnder(m_effects, "Data\\Effects\\", path))
    {
        const std::string& name = cachedName; // named again: the lambda below can't capture a binding
        const RefPtr<CPEffect>& effect = cachedEffect;
        result.used = true;
        std::string error;
        // As with textures, an effect made under its own requested name is read again in place.
        if (effect->GetRequestedName() == name)
        {
            if (!effect->ReadAgain(name, error))
                NoteError(result, std::move(error));
            continue;
        }
        // The name shares the fallback effect: it gets its own, in the materials made for it.
        RefPtr<CPEffect> loaded = MakeRef<CPEffect>();
        if (!loaded->ReadAgain(name, error))
        {
            NoteError(result, std::move(error));
            continue;
        }
        m_effects.ForgetKey(name);
        m_effects.Get(name, [&] { return loaded; });
        std::vector<RefPtr<CPMaterial>> materials;
        m_materials.ForEach(
            [&](CPMaterial& material)
            {
                // Only materials created for this effect name and still on the fallback move to
                // the new effect; the rekey keeps their group and texture set.
                if (!material.IsPending() && material.GetName() == name && material.GetEffect() == effect.Get())
                    materials.emplace_back(&material);
            });
        for (const RefPtr<CPMaterial>& material : materials)
        {
            material->SetEffect(loaded);
            m_materials.Rekey(material.Get(), {material->GetGroup(), loaded.Get(), material->GetTextureSet()});
        }
    }
}

void CPMaterialManager::ClearQueues()
{
    // Drops every queued piece without drawing it.
    m_materials.ForEach([](CPMaterial& material) { material.ClearQueue(); });
}
