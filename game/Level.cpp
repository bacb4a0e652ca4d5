/*
 * Runs a scrolling level held in one global CPLevel. Load or Restart reads a level file, and
 * BuildFromFile turns it into a camera, light, scenery tree, splines, player and star field. Start
 * queues draw and update tasks with the kernel. Update moves the scroll position toward the end
 * marker and tells the player's script each step. DrawFrame points the camera at that position.
 * Enemies are kept twice, in a flat list and grouped by their spline. The segment tests go through
 * those groups and then the scenery.
 */
#include "game/Level.h"

#include "core/GlobalTimer.h"
#include "core/Kernel.h"
#include "core/Log.h"
#include "core/SegmentQuery.h"
#include "files/FileReader.h"
#include "game/LevelBranch.h"
#include "game/LevelFile.h"
#include "game/Spline.h"
#include "game/StarField.h"
#include "game/WeaponsSystem.h"
#include "Input/InputRecording.h" // Required for: SetPlayStateHasher
#include "core/TextCodec.h"
#include "Render/Camera.h"
#include "Render/PRender.h"
#include "Render/RenderBlock.h"
#include "resources/RenderObjectLoader.h"
#include "particles/ParticlesManager.h"
#include "scene/RenderObject.h"
#include "script/ScriptManager.h"
#include "Sound/NAudio.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

CPLevel* g_pLevel = nullptr;

namespace
{
// The level camera's projection and the light's range.
constexpr float kFieldOfView = 1.0995574f; // 63 degrees
constexpr float kNearPlane = 10.0f;
constexpr float kFarPlane = 500.0f;
constexpr float kLightRange = 10000.0f;
// Turns 0–255 colour bytes into 0–1 floats.
constexpr float kColourScale = 0.003921569f; // 1 / 255
constexpr float kEndMarkerOffset = 10.0f;
// Armour at each Start.
constexpr float kStartArmor = 5.0f;

void RemoveAll(std::vector<RefPtr<CPRenderObject>>& objects, const CPRenderObject* object)
{
    // Removes every entry holding the object, not only the first.
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [object](const RefPtr<CPRenderObject>& o) { return o.Get() == object; }),
                  objects.end());
}

void MakeDynamic(CPRenderObject& object)
{
    // Recursive, so the whole child tree becomes dynamic.
    object.SetStatic(false);
    for (const RefPtr<CPRenderObject>& child : object.GetChildren())
        MakeDynamic(*child);
}

// Scenery is turned half round about X after the file's transform (the rotation of the quaternion
// (1, 0, 0, 0)).
PMatrix SceneryMatrix(const float transform[12])
{
    return MatrixFromFileColumns(transform) * MatrixRotationQuaternion(PQuaternion{1.0f, 0.0f, 0.0f, 0.0f});
}
// The level's part of the game-state hash input recordings keep.
void HashPlayState(CPStateHash& hash)
{
    if (!g_pLevel)
        return;
    // Covers score, lives, scroll, player position and each live enemy's world position, so
    // replays can compare runs.
    hash.Add(g_pLevel->score);
    hash.Add(g_pLevel->lives);
    hash.Add(g_pLevel->GetScrollPosition());
    hash.Add(g_pLevel->playerPosition);
    const auto& enemies = g_pLevel->GetEnemies();
    // The count includes null entries, but only non-null enemies add a position.
    hash.Add(static_cast<uint32_t>(enemies.size()));
    for (const RefPtr<CPRenderObject>& enemy : enemies)
        if (enemy)
            hash.Add(WorldPosition(*enemy));
}
} // namespace

CPLevel::CPLevel()
{
    assert(!g_pLevel);
    g_pLevel = this;
    // The destructor clears this hasher again.
    SetPlayStateHasher(HashPlayState);
    // Reserves room for about 100 spline groups before any are added.
    m_enemyGroups.rehash(100);
    m_light.type = kLightDirectional;
    m_light.diffuse = {0.0f, 0.0f, 0.0f, 0.0f};
    m_light.direction = {0.0f, 0.0f, 0.0f};
}

CPLevel::~CPLevel()
{
    // The tasks call back into this object.
    StopTasks();
    if (m_branchRoot)
        m_branchRoot->Dismantle();
    if (g_pLevel == this)
    {
        g_pLevel = nullptr;
        SetPlayStateHasher(nullptr);
    }
}

void CPLevel::StopTasks()
{
    for (RefPtr<CPObjUpdater<CPLevel>>* task : {&m_drawTask, &m_updateTask})
    {
        // While shutting down, a task is stopped only if it is still a live object.
        if (*task && (!IsShuttingDown() || IsLiveObject(task->Get())))
            (*task)->Stop();
        *task = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Loading

bool CPLevel::Load(const std::string& name)
{
    // The groups are cleared even when the file then fails to open.
    m_enemyGroups.clear();

    const std::string path = kLevelFolder + name;
    CPFileReader reader(path);
    if (Failed(reader.Load()))
    {
        LogMessage(kLogError, "Невозможно открыть файл - %s."_cp1251, path.c_str());
        return false;
    }
    // The name is kept only for a file that opened, so Restart reloads the last good level.
    m_fileName = name;
    // A file cut short still counts as loaded; only a file that can't be opened returns false.
    if (!Build(reader))
        LogMessage(kLogFormat, "%s is cut short: the level plays with the records read whole\n",
                   path.c_str());
    return true;
}

bool CPLevel::Build(CPFileReader& reader)
{
    PLevelFile file;
    const bool whole = ReadLevelFile(reader, file); // a file cut short keeps what was read whole
    BuildFromFile(file);
    return whole;
}

void CPLevel::BuildFromFile(const PLevelFile& file)
{
    // The formations about to be replaced must not stay keys here.
    m_enemyGroups.clear();
    // Each build makes a new camera; the splines below are given this one.
    m_camera = MakeRef<CPPerspectiveCamera>();
    m_camera->SetPerspective(kFieldOfView, kNearPlane, kFarPlane);
    m_camera->LookAt({0.0f, 0.0f, kCameraHeight}, {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f});

    m_light.ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    m_light.type = kLightDirectional;
    m_light.range = kLightRange;
    if (file.hasLight)
    {
        const uint32_t c = file.light.colour;
        // Bytes 2, 1 and 0 are red, green and blue. For example, 0xFF8000 gives (1, 0.502, 0).
        const PColorValue colour = {static_cast<float>((c >> 16) & 255) * kColourScale,
                                    static_cast<float>((c >> 8) & 255) * kColourScale,
                                    static_cast<float>(c & 255) * kColourScale, 1.0f};
        m_light.diffuse = colour;
        m_light.specular = colour;
        // The light shines along the file transform's -Z, mirrored back in X.
        const PMatrix m = MatrixFromFileColumns(file.light.transform);
        const PVector4 a = Vec3Transform({0.0f, 0.0f, 0.0f}, m);
        const PVector4 b = Vec3Transform({0.0f, 0.0f, -1.0f}, m);
        // With the identity transform, a = (0, 0, 0) and b = (0, 0, -1), which gives (0, 0, -1).
        m_light.direction = {a.x - b.x, b.y - a.y, b.z - a.z};
    }

    std::vector<RefPtr<CPRenderObject>> objects;
    for (const PLevelObject& record : file.objects)
    {
        const std::string definition = record.name + ".rdf";
        if (definition == "endlevel.rdf")
        {
            // The marker becomes the end of scrolling at element (3, 1) of its matrix plus 10, so
            // a value of -500 gives -490. It adds no object.
            m_endPosition = MatrixFromFileColumns(record.transform)(3, 1) + kEndMarkerOffset;
            continue;
        }
        // The player is not scenery; it is loaded on its own below.
        if (definition == "player.rdf" || !g_pRenderObjectLoader)
            continue;
        RefPtr<CPRenderObject> object =
            g_pRenderObjectLoader->LoadRenderObjectFile(definition, kEngineGroupBase);
        if (!object)
            continue;
        object->SetParentMatrix(SceneryMatrix(record.transform));
        object->UpdateTransform();
        // A bonus disappears when it is picked up, so it can't be merged into the level's static geometry.
        if (CPLevelBranch::IsBonusName(object->GetName()))
            MakeDynamic(*object);
        objects.push_back(std::move(object));
    }

    // The previous tree is taken apart before its replacement is made.
    if (m_branchRoot)
        m_branchRoot->Dismantle();
    m_branchRoot = MakeRef<CPLevelBranch>();

    for (const PSplineRecord& record : file.splines)
    {
        RefPtr<CPSpline> spline = MakeRef<CPSpline>();
        spline->Read(record);
        spline->SetCamera(m_camera);
        objects.push_back(std::move(spline));
    }

    m_player = g_pRenderObjectLoader
                   ? g_pRenderObjectLoader->LoadRenderObjectFile("player.rdf", kEngineGroupBase)
                   : nullptr;

    m_branchRoot->SetObjects(std::move(objects));
    // The tree receives all scenery and splines first, then splits them.
    m_branchRoot->Split();
    m_camera->Update();

    m_starField = MakeRef<CPStarField>();
    // A fixed box of 300 stars, whatever the file holds.
    m_starField->Fill(-7.8f, 7.8f, -9.0f, 9.0f, 300);
}

bool CPLevel::Restart(std::string& error)
{
    if (m_fileName.empty())
    {
        error = "no level is loaded";
        return false;
    }
    // The whole file is read before anything of the running level changes.
    const std::string path = kLevelFolder + m_fileName;
    CPFileReader reader(path);
    if (Failed(reader.Load()))
    {
        error = path + ": the file can't be opened";
        return false;
    }
    PLevelFile file;
    // Unlike Load, a file cut short is refused here, so the running level stays untouched.
    if (!ReadLevelFile(reader, file))
    {
        error = path + ": the file ends before its records do";
        return false;
    }

    const bool wasRunning = IsRunning();
    // main heard "end_level" once already: the same level restarted at its end mustn't tell it again.
    const bool endLevelSent = m_endLevelSent;
    const float scroll = m_scrollPosition;
    const int32_t keptScore = score;
    const int32_t keptLives = lives;
    const float keptArmor = armor;
    const int32_t keptUpgrade = weaponUpgrade;
    // Stop releases the player; BuildFromFile loads a new one.
    Stop();
    BuildFromFile(file);
    // A level that wasn't running is rebuilt but not started, and the saved values are not written
    // back.
    if (!wasRunning)
        return true;
    // Start resets lives, armour, upgrade and scroll, so the saved values are restored after it.
    Start();
    score = keptScore;
    lives = keptLives;
    armor = keptArmor;
    weaponUpgrade = keptUpgrade;
    m_endLevelSent = endLevelSent;
    // Formations whose reach lies behind the new position are never woken: they were played already.
    m_scrollPosition = std::max(scroll, m_endPosition);
    if (m_player && g_pScriptManager)
    {
        char move[64];
        // Start set the scroll to 0, so the player's script gets the whole distance as one move,
        // for example "-120.000000".
        std::snprintf(move, sizeof move, "%f", static_cast<double>(m_scrollPosition));
        g_pScriptManager->SendCommandByObject(m_player->GetScript(), "level_move", move);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Running

void CPLevel::Start()
{
    // Nothing is started before a level has been built.
    if (!m_branchRoot || !m_camera)
        return;
    if (g_pRender)
        g_pRender->SetGroupCamera(kGameCameraGroup, m_camera);

    // A second Start must not leave the first run's tasks in the kernel.
    StopTasks();
    m_drawTask = MakeRef<CPObjUpdater<CPLevel>>(kTaskLevel, this, &CPLevel::DrawFrame);
    m_drawTask->SetPriority(kDrawPriority);
    // Both tasks call back into this object; the destructor and Stop remove them.
    m_updateTask = MakeRef<CPObjUpdater<CPLevel>>(kTaskLevel, this, &CPLevel::Update);
    m_updateTask->SetPriority(kUpdatePriority);
    if (g_pKernel)
    {
        g_pKernel->AddTask(m_drawTask);
        g_pKernel->AddTask(m_updateTask);
    }

    m_endLevelSent = false;
    weaponUpgrade = 0;
    lives = kMaxLives;
    armor = kStartArmor;
    m_endReached = false;
    m_scrollPosition = 0.0f;
    // Activation uses the player loaded by the last build. After a Stop, only the next build
    // brings a player back.
    if (m_player)
        m_player->Activate(kPlayerPriority);
    m_stopped = false;
}

void CPLevel::Stop()
{
    // Clears every particle and shot, not only this level's.
    if (g_pParticlesManager)
        g_pParticlesManager->Clear();
    if (g_pWeaponsSystem)
        g_pWeaponsSystem->Clear();
    if (m_branchRoot)
        m_branchRoot->Sleep();
    StopTasks();
    if (m_player)
    {
        m_player->Deactivate();
        // Releasing the player makes the tests and DrawFrame skip it until the next build.
        m_player = nullptr;
    }
    m_stopped = true;
}

void CPLevel::Update()
{
    if (g_pRender)
        g_pRender->AddLight(m_light);

    float step = g_deltaTime;
    if (m_endReached)
    {
        step = 0.0f;
        // "end_level" is sent once, and only after the end is reached and every formation is gone.
        if (m_enemyGroups.empty() && !m_endLevelSent)
        {
            if (g_pScriptManager)
                g_pScriptManager->SendCommandByName("main", "end_level", "");
            m_endLevelSent = true;
        }
    }
    // The scroll moves toward the end (downward in y) by one unit per second of frame time.
    m_scrollPosition -= step;
    if (m_scrollPosition < m_endPosition)
    {
        m_endReached = true;
        // The scroll position stops exactly at the end marker.
        m_scrollPosition = m_endPosition;
    }

    if (m_branchRoot)
        m_branchRoot->Reach(m_scrollPosition, kReachRange);

    if (m_player)
    {
        // Once the end is reached the step is 0 and this reads -0.000000.
        char move[64];
        // The player's script gets the step as a relative move each frame.
        std::snprintf(move, sizeof move, "%f", static_cast<double>(-step));
        if (g_pScriptManager)
            g_pScriptManager->SendCommandByObject(m_player->GetScript(), "level_move", move);
        playerPosition = WorldPosition(*m_player);
    }

    if (g_pAudio)
        g_pAudio->SetListener({0.0f, m_scrollPosition, kListenerHeight}, {0.0f, 0.0f, 0.0f});

    if (m_starField)
        m_starField->Advance(-step, m_scrollPosition);
}

void CPLevel::DrawFrame()
{
    if (!m_camera)
        return;
    // The camera looks straight down at the scroll position from kCameraHeight.
    m_camera->LookAt({0.0f, m_scrollPosition, kCameraHeight}, {0.0f, m_scrollPosition, 0.0f},
                     {0.0f, -1.0f, 0.0f});
    m_camera->Update();
    if (m_branchRoot)
        m_branchRoot->Draw(*m_camera);
    CPRenderBlock* dynamicBlock = g_pRender ? g_pRender->GetDynamicBlock() : nullptr;
    if (!dynamicBlock)
        return;
    // The star field and the player tree are added to the dynamic block each frame.
    dynamicBlock->AddObject(m_starField.Get());
    AddObjectTree(*dynamicBlock, m_player.Get());
}

// ---------------------------------------------------------------------------------------------------------
// Collision questions

bool CPLevel::IsOutsidePlay(PVector3 point) const
{
    return point.x < -kPlayHalfWidth || point.x > kPlayHalfWidth ||
           point.y < m_scrollPosition - kPlayHalfHeight || point.y > m_scrollPosition + kPlayHalfHeight;
}

PLevelTestResult CPLevel::TestScenery(PSegmentQuery& query, bool hit)
{
    // The scenery test runs with the same query after the enemies, so a nearer scenery hit
    // replaces an enemy hit.
    if (m_branchRoot && m_branchRoot->Query(query))
        hit = true;
    return hit ? kLevelHit : kLevelNoHit;
}

PLevelTestResult CPLevel::TestAgainstEnemies(PSegmentQuery& query)
{
    if (m_stopped)
        return kLevelNoHit;
    // A segment starting outside the visible band is reported separately and not tested.
    if (IsOutsidePlay(query.origin))
        return kLevelOutsidePlay;
    // Every candidate is tested: each nearer hit replaces the one recorded before.
    bool hit = false;
    for (const auto& [spline, clones] : m_enemyGroups)
        for (const RefPtr<CPRenderObject>& clone : clones)
            if (clone->HitBySegment(query))
                hit = true;
    return TestScenery(query, hit);
}

PLevelTestResult CPLevel::TestAgainstPlayer(PSegmentQuery& query)
{
    if (m_stopped)
        return kLevelNoHit;
    if (IsOutsidePlay(query.origin))
        return kLevelOutsidePlay;
    // Without a player, only the scenery can be hit.
    const bool hit = m_player && m_player->HitBySegment(query);
    return TestScenery(query, hit);
}

bool CPLevel::IsPointInPlayer(PVector3 point) const
{
    return !m_stopped && m_player && m_player->ContainsPoint(point);
}

// ---------------------------------------------------------------------------------------------------------
// Enemies

void CPLevel::RemoveEnemy(CPRenderObject* object)
{
    RemoveAll(m_enemies, object);
    for (auto it = m_enemyGroups.begin(); it != m_enemyGroups.end(); ++it)
    {
        std::vector<RefPtr<CPRenderObject>>& clones = it->second;
        const auto found =
            std::find_if(clones.begin(), clones.end(),
                         [object](const RefPtr<CPRenderObject>& o) { return o.Get() == object; });
        if (found == clones.end())
            continue;
        clones.erase(found);
        // The spline is told to drop the object too.
        it->first->RemoveObject(object);
        if (clones.empty())
            m_enemyGroups.erase(it);
        return;
    }
}

void CPLevel::AddEnemy(CPSpline* spline, CPRenderObject* object)
{
    // operator[] creates an empty group for a new spline.
    std::vector<RefPtr<CPRenderObject>>& clones = m_enemyGroups[spline];
    if (std::any_of(clones.begin(), clones.end(),
                    [object](const RefPtr<CPRenderObject>& o) { return o.Get() == object; }))
        return;
    clones.emplace_back(object);
    m_enemies.emplace_back(object);
}

void CPLevel::DropEnemy(CPSpline* spline, CPRenderObject* object)
{
    const auto group = m_enemyGroups.find(spline);
    if (group != m_enemyGroups.end())
    {
        // Unlike RemoveEnemy, this leaves the spline's own list alone.
        RemoveAll(group->second, object);
        if (group->second.empty())
            m_enemyGroups.erase(group);
    }
    RemoveAll(m_enemies, object);
}
