#pragma once
// The weapons system owns every weapon of the game and every shot and explosion in flight. It reads
// "Data\weapons.dat" when the kernel starts it (priority 150): each line defines a weapon as a named template
// of one of the shot classes (game/Shot.h, game/Explosion.h). Scripts fire weapons by name (Shot); shots fire
// their explosion weapons by name. Every frame it updates what is in flight, submits the living objects for
// drawing and puts the finished ones back into their weapon's pool, from which later shots are taken, the
// last returned first; so the number of objects of a weapon grows only to the most ever in flight at once.
//
// Each line of the file is split at single spaces (quotes keep spaces): the weapon name, the class key, then
// the parameter text, which is every further field joined without a separator and split at ";" into the
// parameter fields. A weapon defined twice keeps the first template; the second waits in the pool as a
// finished object would.
//
// One instance, made at start-up and reached through g_pWeaponsSystem.

#include "core/FramePhases.h"
#include "core/Math.h"
#include "core/Reload.h"
#include "core/Task.h"
#include "game/Shot.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CPWeaponsSystem : public CPTask
{
public:
    static constexpr const char* kPath = "Data\\weapons.dat";
    static constexpr int32_t kPriority = kPhaseWeapons;

    CPWeaponsSystem();
    ~CPWeaponsSystem() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPWeaponsSystem"; }
    int32_t GetKind() const override { return kTaskLevel; }

    // Reads the weapons file, then starts as a task. False, without starting, when the file can't be opened.
    bool Start() override;
    // One frame of everything in flight, oldest first. What a shot fires during the walk (its explosion) is
    // updated in the same walk; what that fires in turn waits for the next frame, so a weapon whose explosion
    // is itself can't keep the walk going.
    void Update() override;

    // Reads the weapons from the text of a weapons file. A line whose class key is unknown leaves no
    // template and is logged with its line number.
    void LoadText(std::string_view text);
    // When `path` is the weapons file and the system runs, reads the file again into a new table that takes
    // the old one's place whole: later shots are made from it. What is in flight finishes with the weapon it
    // was fired as and is then dropped, not pooled. A file that can't be read, defines no weapon or has a
    // line of an unknown class (a line cut short by a save still being written) leaves the old table in use.
    PReloadResult ReloadFile(const std::string& path);
    // Launches one object of the weapon `name` (compared exactly) at `position` along `direction`: the last
    // finished one of its pool, else a clone of its template. Nothing for an unknown weapon or a position or
    // direction that is not finite.
    void Fire(std::string_view name, PVector3 position, PVector3 direction);
    // Puts everything in flight back into its pool at once.
    void Clear();

    // The pool of `name`: the template first, then the finished objects waiting. Null for an unknown name.
    const std::vector<RefPtr<CPShot>>* FindPool(std::string_view name) const;
    size_t CountWeapons() const { return m_pools.size(); }
    const std::vector<RefPtr<CPShot>>& GetInFlight() const { return m_inFlight; }

private:
    struct PNameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    using PPool = std::vector<RefPtr<CPShot>>;
    using PPools = std::unordered_map<std::string, PPool, PNameHash, std::equal_to<>>;

    // Reads the weapons of `text` into `pools`; the first line of an unknown class goes to `problem` when
    // that is empty.
    static void ReadWeapons(std::string_view text, PPools& pools, std::string& problem);
    void ReturnToPool(RefPtr<CPShot> shot);

    PPools m_pools;
    std::vector<RefPtr<CPShot>> m_inFlight;
    // What was in flight when the table was read again: made from the old table, never pooled.
    std::unordered_set<const CPShot*> m_oldShots;
};

extern CPWeaponsSystem* g_pWeaponsSystem;
