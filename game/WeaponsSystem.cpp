/*
 * Keeps each weapon's pool in m_pools and the shots in flight in m_inFlight. Start and ReloadFile
 * read the table through ReadWeapons, which creates one template shot per line by class key and
 * appends it to the pool of its name. Fire takes a shot from the pool and appends it to
 * m_inFlight. Update compacts the shots that are still alive in place and hands finished ones to
 * ReturnToPool. After a reload, the shots that were in flight are listed in m_oldShots so they are
 * dropped instead of pooled.
 */
#include "game/WeaponsSystem.h"

#include "core/Log.h"
#include "Render/PRender.h"
#include "Render/RenderBlock.h"
#include "resources/Splitter.h" // Required for: SplitFields
#include "resources/TableFile.h"

#include <cassert>
#include <cmath>

CPWeaponsSystem* g_pWeaponsSystem = nullptr;

namespace
{
bool IsFinite(PVector3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

CPWeaponsSystem::CPWeaponsSystem()
{
    // Only one instance may exist; it publishes itself through the global.
    assert(!g_pWeaponsSystem);
    g_pWeaponsSystem = this;
    m_pools.rehash(100);
}

CPWeaponsSystem::~CPWeaponsSystem()
{
    // The global is cleared only if it still points here.
    if (g_pWeaponsSystem == this)
        g_pWeaponsSystem = nullptr;
}

bool CPWeaponsSystem::Start()
{
    // Short-circuit: the task starts only when the file was loaded.
    return LoadTableFile(kPath, [this](std::string_view text) { LoadText(text); }) && CPTask::Start();
}

void CPWeaponsSystem::LoadText(std::string_view text)
{
    std::string problem;
    // Each problem is already logged by ReadWeapons; the first-problem text is discarded here,
    // unlike in ReloadFile.
    ReadWeapons(text, m_pools, problem);
}

void CPWeaponsSystem::ReadWeapons(std::string_view text, PPools& pools, std::string& problem)
{
    ReadTableRows(text,
                  [&pools, &problem](const std::vector<std::string>& words, int32_t line)
                  {
                      const std::string& name = TableWord(words, 0);
                      const std::string& classKey = TableWord(words, 1);
                      std::string parameters;
                      // Fields are joined with nothing between them: the words "1;2" and "3" give
                      // "1;23", and so the fields 1 and 23.
                      for (size_t i = 2; i < words.size(); ++i)
                          parameters += words[i];

                      RefPtr<CPShot> shot = CreateShot(classKey, name);
                      if (!shot)
                      {
                          const std::string what = std::string(kPath) + ", line " + std::to_string(line) +
                                                   ": weapon " + name + " has the unknown class \"" +
                                                   classKey + "\"";
                          LogMessage(kLogFormat, "%s", what.c_str());
                          // Only the first problem is kept; later ones are only logged.
                          if (problem.empty())
                              problem = what;
                          return;
                      }
                      shot->Init(SplitFields(parameters, ';'));
                      // pools[name] creates the pool on first use. A repeated name appends after
                      // the template.
                      pools[name].push_back(std::move(shot));
                  });
}

PReloadResult CPWeaponsSystem::ReloadFile(const std::string& path)
{
    PReloadResult result;
    // result.used stays false when the system isn't running or the path is another file.
    if (!IsRunning() || !IsSameGamePath(path, kPath))
        return result;
    result.used = true;
    PPools pools;
    pools.rehash(100);
    // A fresh table is filled, and it takes the old one's place only when there is no error, so a
    // bad file leaves m_pools untouched.
    if (!LoadTableFile(kPath,
                       [&pools, &result](std::string_view text) { ReadWeapons(text, pools, result.error); }))
        result.error = std::string(kPath) + ": the file can't be read";
    else if (result.error.empty() && pools.empty())
        result.error = std::string(kPath) + ": no weapon is defined in the file";
    if (!result.error.empty())
        return result;
    m_pools = std::move(pools);
    // Every shot in flight came from the old table; listing it makes ReturnToPool drop it when it
    // finishes.
    for (const RefPtr<CPShot>& shot : m_inFlight)
        m_oldShots.insert(shot.Get());
    return result;
}

const std::vector<RefPtr<CPShot>>* CPWeaponsSystem::FindPool(std::string_view name) const
{
    const auto found = m_pools.find(name);
    // The pointer stays valid until the entry is erased or a reload replaces m_pools.
    return found == m_pools.end() ? nullptr : &found->second;
}

void CPWeaponsSystem::Fire(std::string_view name, PVector3 position, PVector3 direction)
{
    // A shot placed at a point that is not a number could never leave the playing area.
    if (!IsFinite(position) || !IsFinite(direction))
        return;
    const auto found = m_pools.find(name);
    if (found == m_pools.end() || found->second.empty())
        return;
    PPool& pool = found->second;
    RefPtr<CPShot> shot;
    // Slot 0 holds the template: with one entry it is cloned and never launched itself; otherwise
    // the last returned shot is reused.
    if (pool.size() == 1)
        shot = pool.front()->Clone();
    else
    {
        shot = std::move(pool.back());
        pool.pop_back();
    }
    shot->Launch(position, direction);
    m_inFlight.push_back(std::move(shot));
}

void CPWeaponsSystem::ReturnToPool(RefPtr<CPShot> shot)
{
    // An old-table shot leaves the set and is dropped, so the set empties as those shots finish.
    if (!m_oldShots.empty() && m_oldShots.erase(shot.Get()) != 0)
        return;
    // A shot whose weapon has no pool in the current table starts a new pool, where it then sits
    // first.
    const auto found = m_pools.find(shot->GetWeaponName());
    if (found != m_pools.end())
        found->second.push_back(std::move(shot));
    else
        m_pools[shot->GetWeaponName()].push_back(std::move(shot));
}

void CPWeaponsSystem::Update()
{
    CPRenderBlock* block = g_pRender ? g_pRender->GetDynamicBlock() : nullptr;
    // Objects are kept in place, in order; a finished one leaves a gap that the next living one fills.
    // Fire may append while the walk runs, so entries are reached by index and held while they update.
    size_t end = m_inFlight.size();
    bool firedWalked = false;
    size_t kept = 0;
    size_t i = 0;
    for (;; ++i)
    {
        // Example: three in flight, and shot 1 fires an explosion at index 3. end becomes 4 and
        // the explosion updates this frame; anything it fires at index 4 waits for the next frame.
        if (i == end)
        {
            // The walk goes on through what the first objects fired, once.
            if (firedWalked || end == m_inFlight.size())
                break;
            firedWalked = true;
            end = m_inFlight.size();
        }
        // A copy, because Fire during Update may reallocate m_inFlight and invalidate references
        // into it.
        RefPtr<CPShot> shot = m_inFlight[i];
        if (shot->Update())
        {
            if (block)
                AddObjectTree(*block, shot.Get());
            // kept never passes i, so writing at kept only overwrites entries already visited.
            m_inFlight[kept++] = std::move(shot);
        }
        else
            ReturnToPool(std::move(shot));
    }
    // What was fired by objects fired in this walk waits for the next frame.
    for (; i < m_inFlight.size(); ++i)
        m_inFlight[kept++] = std::move(m_inFlight[i]);
    // Drops the moved-from slots left behind the kept shots.
    m_inFlight.erase(m_inFlight.begin() + static_cast<std::ptrdiff_t>(kept), m_inFlight.end());
}

void CPWeaponsSystem::Clear()
{
    // ReturnToPool still drops old-table shots here.
    for (RefPtr<CPShot>& shot : m_inFlight)
        ReturnToPool(std::move(shot));
    m_inFlight.clear();
}
