#pragma once
// The level: a vertical scroll over the play field z = 0. Everything in it comes from one level file in
// "Data\Levels": the light, the scenery, the splines whose formations bring the enemies, and the end marker.
// While it runs it scrolls toward -Y, tells the player's script "level_move" every frame, wakes and puts to
// sleep what comes within reach through its spatial tree, keeps the enemies in play for the collision
// questions of shots and scripts, and tells "main" "end_level" once the end is reached and the last
// formation has gone. It also holds the player's score, lives, armour and weapon upgrade.
//
// One instance, made at start-up and reached through g_pLevel; scripts drive it with InitLevel, StartLevel
// and StopLevel.

#include "core/FramePhases.h"
#include "core/Math.h"
#include "core/RefObject.h"
#include "Render/Light.h" // Required for: PLight
#include "scene/ObjUpdater.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CPFileReader;
class CPLevelBranch;
class CPPerspectiveCamera;
class CPRenderObject;
class CPSpline;
class CPStarField;
struct PLevelFile;
struct PSegmentQuery;

// What the level tests answer.
enum PLevelTestResult : int
{
    kLevelHit = 0,
    kLevelNoHit = 1,       // also: the level is stopped
    kLevelOutsidePlay = 2, // the query starts outside the playing area; nothing was tested
};

class CPLevel
{
public:
    static constexpr const char* kLevelFolder = "Data\\Levels\\";
    // The playing area: x within +-7.5, y within +-9 of the scroll position.
    static constexpr float kPlayHalfWidth = 7.5f;
    static constexpr float kPlayHalfHeight = 9.0f;
    // How far beyond the scroll position the tree wakes objects.
    static constexpr float kReachRange = 10.0f;
    static constexpr float kCameraHeight = 14.5f;
    // The sound listener hovers this high over the play field, above the middle of the view.
    static constexpr float kListenerHeight = 5.0f;
    static constexpr int32_t kDrawPriority = kPhaseLevelDraw;
    static constexpr int32_t kUpdatePriority = kPhaseLevelUpdate;
    static constexpr int32_t kPlayerPriority = kPhaseObjects;
    static constexpr int32_t kMaxLives = 3;

    CPLevel();
    virtual ~CPLevel();
    CPLevel(const CPLevel&) = delete;
    CPLevel& operator=(const CPLevel&) = delete;

    virtual std::string GetClassName() const { return "CPLevel"; }
    // One frame of the running level: the light, the scroll, the end-of-level test, waking and bonuses,
    // "level_move" to the player's script, the player's position, the star field.
    virtual void Update();

    // Builds the level from "Data\Levels\<name>" (the name as given, extension included). False (logged) when
    // the file can't be opened; the loaded level then stays as it was. A file that ends before its counts say
    // keeps what was read whole.
    bool Load(const std::string& name);
    // Builds the level from the data of an opened level file (Load after opening it). False when the data
    // ends before its counts say (Load logs it); the level then has what was read whole.
    bool Build(CPFileReader& reader);
    // Reads the level's file (the name Load was given) again and plays it from where the run is: the run
    // stops, the new level is built and started, and its scroll moves to the old run's position, which the
    // player's script hears as one "level_move"; what lies behind is not woken again. Score, lives, armour
    // and weapon upgrade are kept. False when no level was loaded, or the file can't be opened or ends
    // before its counts say: the level then goes on untouched and `error` says why in one line.
    bool Restart(std::string& error);
    // The name Load was last given (empty before).
    const std::string& GetFileName() const { return m_fileName; }
    // Resets the run (scroll 0, 3 lives, armour 5, no upgrade; the score carries over) and starts the level's
    // two tasks and the player. Nothing without a loaded level.
    void Start();
    // Ends the run: every particle, shot and explosion gone, every formation and animated object asleep, the
    // tasks stopped, the player out of play and released (a new Load is needed before the next Start).
    void Stop();
    // One frame of drawing: the camera follows the scroll, the tree submits what it sees, then the star field
    // and the player.
    void DrawFrame();

    // The segment against every enemy in play, then the scenery; the query ends up naming the nearest hit.
    PLevelTestResult TestAgainstEnemies(PSegmentQuery& query);
    // The segment against the player's ship, then the scenery.
    PLevelTestResult TestAgainstPlayer(PSegmentQuery& query);
    // Whether the point is inside the player's ship (false while stopped).
    bool IsPointInPlayer(PVector3 point) const;

    // A killed enemy: out of the enemies, out of its formation.
    void RemoveEnemy(CPRenderObject* object);
    // A formation puts a clone into play.
    void AddEnemy(CPSpline* spline, CPRenderObject* object);
    // A formation takes a clone out of play.
    void DropEnemy(CPSpline* spline, CPRenderObject* object);

    const std::vector<RefPtr<CPRenderObject>>& GetEnemies() const { return m_enemies; }
    // The formations with a clone in play; "end_level" waits until there is none.
    size_t CountLiveFormations() const { return m_enemyGroups.size(); }
    float GetScrollPosition() const { return m_scrollPosition; }
    float GetEndPosition() const { return m_endPosition; }
    bool IsEndReached() const { return m_endReached; }
    bool IsStopped() const { return m_stopped; }
    bool IsRunning() const { return static_cast<bool>(m_updateTask); }
    const PLight& GetLight() const { return m_light; }
    CPLevelBranch* GetBranchRoot() const { return m_branchRoot.Get(); }
    CPPerspectiveCamera* GetCamera() const { return m_camera.Get(); }
    CPRenderObject* GetPlayer() const { return m_player.Get(); }
    CPStarField* GetStarField() const { return m_starField.Get(); }

    // The player's world position, refreshed every Update.
    PVector3 playerPosition;
    // The player's state, read and written by the game's script functions.
    int32_t score = 0;
    int32_t weaponUpgrade = 0;
    float armor = 0.0f;
    int32_t lives = 0; // at most kMaxLives

private:
    // Builds the level from a whole file's records.
    void BuildFromFile(const PLevelFile& file);
    // The scenery part of both tests, after `hit` from the objects.
    PLevelTestResult TestScenery(PSegmentQuery& query, bool hit);
    bool IsOutsidePlay(PVector3 point) const;
    void StopTasks();

    std::vector<RefPtr<CPRenderObject>> m_enemies;
    // Each formation with a clone in play, and those clones.
    std::unordered_map<CPSpline*, std::vector<RefPtr<CPRenderObject>>> m_enemyGroups;
    RefPtr<CPStarField> m_starField;
    float m_scrollPosition = 0.0f;
    RefPtr<CPLevelBranch> m_branchRoot;
    RefPtr<CPPerspectiveCamera> m_camera;
    RefPtr<CPRenderObject> m_player;
    PLight m_light;
    RefPtr<CPObjUpdater<CPLevel>> m_drawTask;
    RefPtr<CPObjUpdater<CPLevel>> m_updateTask;
    bool m_endReached = false;
    float m_endPosition = 0.0f;
    bool m_endLevelSent = false;
    bool m_stopped = false;
    std::string m_fileName;
};

extern CPLevel* g_pLevel;
