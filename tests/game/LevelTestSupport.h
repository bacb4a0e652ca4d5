#pragma once
// Shared by the level tests: a game folder (the script tests' scratch directory and kernel) with small
// geometry files and definitions for scenery, enemies, bonuses and the player, level files written with the
// level-file writer, and the render-object loader, the enemy table and the level made as start-up makes them.

#include "core/GlobalTimer.h"
#include "core/SegmentQuery.h"
#include "files/FileWriter.h"
#include "game/EnemyTable.h"
#include "game/Level.h"
#include "game/LevelBranch.h"
#include "game/LevelFile.h"
#include "game/Spline.h"
#include "resources/Mesh.h"
#include "resources/RenderObjectLoader.h"
#include "scene/RenderObject.h"
#include "tests/script/ScriptTestSupport.h"

#include <memory>

namespace leveltest
{
// A geometry file of one node `name`: a triangle and one collision box of half-extent `half` at the origin
// (no box when half is 0).
inline void WriteBoxGeometry(const std::string& file, const std::string& name, float half)
{
    PGeometryFile geometry;
    geometry.root.name = name;
    for (int i = 0; i < 3; ++i)
    {
        PVertex v;
        v.position = {static_cast<float>(i) * 0.1f, static_cast<float>(i == 2) * 0.1f, 0.0f};
        geometry.root.vertices.push_back(v);
    }
    geometry.root.indices = {0, 1, 2};
    if (half > 0.0f)
        geometry.root.boxes.push_back({{0, 0, 0, 0}, {half, half, half, 0}});
    CPFileWriter writer(file);
    WriteGeometryFile(geometry, writer);
    WriteDiskFile("Data/Meshes/" + file, writer.GetBuffer());
}

// The file transform that the level loader turns into the world matrix `world` (it multiplies by a half
// turn about X, which is its own inverse).
inline PLevelObject Placed(const std::string& name, const PMatrix& world)
{
    PLevelObject object;
    object.name = name;
    MatrixToFileColumns(world * MatrixRotationQuaternion(PQuaternion{1.0f, 0.0f, 0.0f, 0.0f}),
                        object.transform);
    return object;
}

inline PLevelObject PlacedAt(const std::string& name, float x, float y, float z = 0.0f)
{
    return Placed(name, MatrixTranslation(x, y, z));
}

// The end marker: the level ends when the scroll reaches `end`.
inline PLevelObject EndMarker(float end)
{
    PLevelObject object;
    object.name = "endlevel";
    object.transform[0] = object.transform[5] = object.transform[10] = 1.0f;
    object.transform[7] = end - 10.0f;
    return object;
}

// A spline of straight segments through `points` (as the player sees them; the file mirrors X).
inline PSplineRecord StraightSpline(const std::string& header, const std::vector<PVector3>& points,
                                    bool loop = false)
{
    PSplineRecord record;
    record.header = header;
    record.loop = loop ? 1 : 0;
    auto stored = [](PVector3 p) { return PSplinePoint{-p.x, p.y, p.z}; };
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const PVector3 a = points[i];
        const PVector3 b = points[i + 1];
        record.segments.push_back(
            {stored(a), stored(b), stored(Vec3Lerp(a, b, 1.0f / 3.0f)), stored(Vec3Lerp(a, b, 2.0f / 3.0f))});
    }
    return record;
}

inline PLevelFile LevelWith(std::vector<PLevelObject> objects, std::vector<PSplineRecord> splines = {})
{
    PLevelFile file;
    file.objects = std::move(objects);
    file.splines = std::move(splines);
    return file;
}

inline void WriteLevel(const std::string& name, const PLevelFile& level)
{
    CPFileWriter writer(name);
    WriteLevelFile(writer, level);
    WriteDiskFile("Data/Levels/" + name, writer.GetBuffer());
}

// The folder: crate (scenery with a box), rock (scenery without one), enemy and bonus_armor (boxes of
// half-extent 0.5), and the player's ship (a box of half-extent 0.5) whose script is "player".
class CPLevelTest : public CPScriptTest
{
protected:
    void SetUp() override
    {
        CPScriptTest::SetUp();
        WriteBoxGeometry("crate.geo", "crate", 0.5f);
        WriteBoxGeometry("rock.geo", "rock", 0.0f);
        WriteBoxGeometry("enemy.geo", "enemy", 0.5f);
        WriteBoxGeometry("bonus.geo", "bonus_armor", 0.5f);
        WriteBoxGeometry("player.geo", "player", 0.5f);
        WriteDiskFile("Data/Meshes/crate.rdf", "geometry = crate.geo\n[crate]\n");
        WriteDiskFile("Data/Meshes/rock.rdf", "geometry = rock.geo\n[rock]\n");
        WriteDiskFile("Data/Meshes/enemy.rdf", "geometry = enemy.geo\n[enemy]\nscript = enemy\n");
        WriteDiskFile("Data/Meshes/bonus_armor.rdf", "geometry = bonus.geo\n[bonus_armor]\n");
        WriteDiskFile("Data/Meshes/player.rdf", "geometry = player.geo\n[player]\nscript = player\n");
        loader = std::make_unique<CPRenderObjectLoader>();
        enemies = std::make_unique<CPEnemyTable>();
        level = std::make_unique<CPLevel>();
        g_deltaTime = 0.0f;
    }

    void TearDown() override
    {
        level.reset();
        enemies.reset();
        loader.reset();
        g_deltaTime = 0.0f;
        CPScriptTest::TearDown();
    }

    // `passes` kernel passes of `dt` seconds each.
    void Run(int passes, float dt)
    {
        for (int i = 0; i < passes; ++i)
        {
            g_deltaTime = dt;
            Pass();
        }
    }

    std::unique_ptr<CPRenderObjectLoader> loader;
    std::unique_ptr<CPEnemyTable> enemies;
    std::unique_ptr<CPLevel> level;
};

// A segment query from `origin` along `direction` (normalised here) for `length`.
inline PSegmentQuery Query(PVector3 origin, PVector3 direction, float length)
{
    PSegmentQuery query;
    query.origin = origin;
    query.direction = Normalize(direction);
    query.length = length;
    return query;
}
} // namespace leveltest
