#pragma once
// The particles: trails, sparks, bonus bursts and debris smoke. The manager owns one particle system per name
// of "Data\particles.dat"; game code and scripts add particles to a system by name, and the manager, a kernel
// task (priority 9000), moves every live particle each frame and submits the systems that have particles for
// drawing.
//
// Each line of the file is split at single spaces (quotes keep spaces): the system name, the texture name and
// the effect file name; further fields are ignored. A later line with a name replaces the system of an
// earlier one.
//
// One instance, made at start-up and reached through g_pParticlesManager.

#include "core/FramePhases.h"
#include "core/Reload.h"
#include "core/Task.h"
#include "particles/ParticleSystem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CPParticlesManager : public CPTask
{
public:
    static constexpr const char* kPath = "Data\\particles.dat";
    // The render group of every particle system.
    static constexpr int32_t kParticleGroup = 12;
    static constexpr int32_t kPriority = kPhaseParticles;

    CPParticlesManager();
    ~CPParticlesManager() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPParticlesManager"; }
    int32_t GetKind() const override { return kTaskLevel; }

    // Reads the particle file, then starts as a task. False, without starting, when the file can't be opened.
    bool Start() override;
    // One frame of every live system; the systems that still have particles go to the renderer's dynamic
    // block, the others leave the live list.
    void Update() override;

    // Reads the systems from the text of a particle file.
    void LoadText(std::string_view text);
    // When `path` is the particle file and the manager runs, reads the file again: its systems take the place
    // of the old ones whole, and particles emitted from then on go to them. A live old system keeps its
    // particles, drawn as before, until they are gone. A file that can't be read, names no system or has a
    // line without a texture and an effect (cut short by a save still being written) leaves the old
    // systems in use.
    PReloadResult ReloadFile(const std::string& path);
    // Adds one particle to the named system (compared exactly); nothing for an unknown name or a full
    // system.
    void Emit(std::string_view name, const PParticleEmission& emission);
    // Removes every particle of every system; no system is live afterwards.
    void Clear();

    // The system stored under `name`, or null.
    CPParticleSystem* FindSystem(std::string_view name) const;
    size_t CountSystems() const { return m_systems.size(); }
    // The systems that have particles, in the order they got their first one.
    const std::vector<RefPtr<CPParticleSystem>>& GetLiveSystems() const { return m_live; }
    // The particles of every live system.
    size_t CountParticles() const;

private:
    // Lets names be looked up by string_view without making a string.
    struct PNameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };

    std::unordered_map<std::string, RefPtr<CPParticleSystem>, PNameHash, std::equal_to<>> m_systems;
    std::vector<RefPtr<CPParticleSystem>> m_live;
};

extern CPParticlesManager* g_pParticlesManager;
