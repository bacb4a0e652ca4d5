#pragma once
// korvane --watch: the game directory's loose files are watched while the game runs, and a file saved there is
// read again by whatever uses it. Resources (textures, effects, meshes, fonts, layouts, sounds, tables, key
// bindings) are replaced in place; levels, the enemy table and the scripts restart the level where it stood.
// A file that no longer loads leaves the old version in use and its error on the screen.
//
// The watch is a kernel task at the start of every pass, so a change is applied between two frames, before
// anything of the pass reads it, and the frame that follows shows it.

#include "core/Reload.h"
#include "core/Task.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPFileWatcher;

// One subsystem's way to read a changed file again. `restartLevel` is set by a reader whose file only takes
// effect when the level starts again (a level, the enemy table, a level's script).
struct PWatchReader
{
    std::string name; // what it reads, for the log
    std::function<PReloadResult(const std::string& path, bool& restartLevel)> read;
};

class CPWatchTask : public CPTask
{
public:
    static constexpr int32_t kPriority = kPhaseWatch;

    CPWatchTask();
    ~CPWatchTask() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPWatchTask"; }
    int32_t GetKind() const override { return kTaskSystem; }

    // Watches `root` (the game directory, "." once the program is in it). False with a one-line reason when it
    // can't be watched.
    bool Watch(const std::string& root, std::string& error);
    // Asked in the order added, every one of them, for each changed file.
    void AddReader(PWatchReader reader) { m_readers.push_back(std::move(reader)); }
    // Restarts the running level where it stands; false with the level's file and the reason when the level
    // stays as it was (no error when there is no level to restart).
    void SetLevelRestart(std::function<bool(std::string& file, std::string& error)> restart)
    {
        m_restartLevel = std::move(restart);
    }
    // Files the game writes itself (relative to the game directory): their changes are not read back.
    void SetOwnFiles(std::vector<std::string> paths) { m_ownFiles = std::move(paths); }

    void Update() override;

    // Applies one changed file (a game path, "Data\Textures\ship.tga"); the level restart it asks for waits
    // for FinishChanges. Public for tests.
    void ApplyChange(const std::string& gamePath);
    // Restarts the level when a change applied since the last call asked for it.
    void FinishChanges();

private:
    void ApplyAll();
    void ReportShownFiles();

    std::unique_ptr<CPFileWatcher> m_watcher;
    std::string m_root;
    std::vector<PWatchReader> m_readers;
    std::function<bool(std::string&, std::string&)> m_restartLevel;
    std::vector<std::string> m_ownFiles;
    bool m_restartPending = false;
    // Files read again in the last pass: the next pass says when the frame that shows them was presented.
    std::vector<std::string> m_shownNext;
};

// The game path of a path relative to the game directory: '/' becomes '\', a leading "./" goes.
std::string WatchGamePath(const std::string& relative);
