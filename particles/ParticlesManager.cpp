/*
 * Maps names to particle systems and keeps a second list of the systems that currently hold
 * particles. LoadText fills the map at Start and on reload. Emit looks a system up by name and
 * puts it on the live list when its first particle arrives. Update advances only live systems,
 * hands the non-empty ones to the dynamic render block and drops the emptied ones. The live list
 * holds its own references, so a system a reload removed from the map is still updated and drawn
 * until it empties.
 */
#include "particles/ParticlesManager.h"

#include "core/GlobalTimer.h"
#include "Render/Material.h"
#include "Render/PRender.h"
#include "Render/RenderBlock.h"
#include "resources/TableFile.h"

#include <cassert>

CPParticlesManager* g_pParticlesManager = nullptr;

CPParticlesManager::CPParticlesManager()
{
    // Only one manager may exist, since the global pointer names the instance.
    assert(!g_pParticlesManager);
    g_pParticlesManager = this;
    m_systems.rehash(100);
}

CPParticlesManager::~CPParticlesManager()
{
    if (g_pParticlesManager == this)
        g_pParticlesManager = nullptr;
}

bool CPParticlesManager::Start()
{
    // The file is read before the task starts, and && skips CPTask::Start when loading fails.
    return LoadTableFile(kPath, [this](std::string_view text) { LoadText(text); }) && CPTask::Start();
}

void CPParticlesManager::LoadText(std::string_view text)
{
    ReadTableRows(text,
                  [this](const std::vector<std::string>& words, int32_t)
                  {
                      RefPtr<CPParticleSystem> system = MakeRef<CPParticleSystem>();
                      // Without a material manager the system has no material; field 1 is the
                      // texture and field 2 the effect file.
                      if (g_pMaterialManager)
                          system->SetMaterial(g_pMaterialManager->GetMaterial(
                              kParticleGroup, TableWord(words, 2), {TableWord(words, 1)}));
                      // A replaced system that is live stays in the live list until its particles are gone.
                      m_systems[TableWord(words, 0)] = std::move(system);
                  });
}

PReloadResult CPParticlesManager::ReloadFile(const std::string& path)
{
    PReloadResult result;
    if (!IsRunning() || !IsSameGamePath(path, kPath))
        return result;
    // From here the path counts as this manager's file, even when the reload then fails.
    result.used = true;
    std::string text;
    if (!LoadTableFile(kPath, [&text](std::string_view read) { text = read; }))
    {
        result.error = std::string(kPath) + ": the file can't be read";
        return result;
    }
    size_t systems = 0;
    ReadTableRows(text,
                  [&result, &systems](const std::vector<std::string>& words, int32_t line)
                  {
                      ++systems;
                      // Only the first short row is reported.
                      if (words.size() < 3 && result.error.empty())
                          result.error = std::string(kPath) + ", line " + std::to_string(line) +
                                         ": the system " + TableWord(words, 0) +
                                         " names no texture and effect";
                  });
    if (result.error.empty() && systems == 0)
        result.error = std::string(kPath) + ": no particle system is named in the file";
    if (!result.error.empty())
        return result;
    // Reached only once every row checked out, so a bad file never leaves the manager without
    // systems.
    m_systems.clear();
    LoadText(text);
    return result;
}

CPParticleSystem* CPParticlesManager::FindSystem(std::string_view name) const
{
    const auto found = m_systems.find(name);
    return found == m_systems.end() ? nullptr : found->second.Get();
}

void CPParticlesManager::Emit(std::string_view name, const PParticleEmission& emission)
{
    CPParticleSystem* system = FindSystem(name);
    if (!system)
        return;
    // Tested before Emit so that a system joins m_live once, with the particle that makes it
    // non-empty.
    const bool wasEmpty = system->IsEmpty();
    if (system->Emit(emission) && wasEmpty)
        m_live.emplace_back(system);
}

void CPParticlesManager::Update()
{
    // Without a renderer the systems still advance and leave the list when empty; they just aren't
    // drawn.
    CPRenderBlock* block = g_pRender ? g_pRender->GetDynamicBlock() : nullptr;
    size_t kept = 0;
    for (size_t i = 0; i < m_live.size(); ++i)
    {
        CPParticleSystem* system = m_live[i].Get();
        system->Advance(g_deltaTime);
        // A system emptied by this Advance leaves the list; its next successful Emit adds it
        // again.
        if (system->IsEmpty())
            continue;
        if (block)
            block->AddObject(system);
        if (kept != i)
            m_live[kept] = std::move(m_live[i]);
        ++kept;
    }
    m_live.resize(kept);
}

void CPParticlesManager::Clear()
{
    // Every listed system is emptied, so Emit re-adds each one with its next particle.
    for (const RefPtr<CPParticleSystem>& system : m_live)
        system->Clear();
    m_live.clear();
}

size_t CPParticlesManager::CountParticles() const
{
    size_t count = 0;
    for (const RefPtr<CPParticleSystem>& system : m_live)
        count += system->GetParticles().size();
    return count;
}
