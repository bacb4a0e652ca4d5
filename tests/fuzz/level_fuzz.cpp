// A level file over arbitrary data, as far as it goes without a device or files on the disk: the records, the
// level built from them (light, end marker, splines and their clones, the tree), a few frames of the running
// level with its collision questions, and a tree over scenery placed by the file's transforms.

#include "FuzzSupport.h"

#include "core/GlobalTimer.h"
#include "core/Kernel.h"
#include "core/RefObject.h"
#include "core/SegmentQuery.h"
#include "files/FileReader.h"
#include "game/Level.h"
#include "game/LevelBranch.h"
#include "game/LevelFile.h"
#include "game/Spline.h"
#include "Render/Camera.h"
#include "scene/RenderObject.h"

#include <vector>

namespace
{
PSegmentQuery Query(PVector3 origin, PVector3 direction, float length)
{
    PSegmentQuery query;
    query.origin = origin;
    query.direction = direction;
    query.length = length;
    return query;
}

// The level as the game runs it: built, started, scrolled and asked, then stopped.
void RunLevel(const uint8_t* data, size_t size)
{
    CPKernel kernel;
    CPLevel level;
    CPFileReader reader = InputReader(data, size);
    level.Build(reader);
    level.Start();
    for (int frame = 0; frame < 8; ++frame)
    {
        g_deltaTime = frame < 4 ? 2.5f : 0.0f;
        kernel.RunPass();
        PSegmentQuery query = Query({0.0f, level.GetScrollPosition(), 0.0f}, {0.0f, -1.0f, 0.0f}, 20.0f);
        const PLevelTestResult answer = level.TestAgainstEnemies(query);
        Check(answer == kLevelHit || answer == kLevelNoHit);
        Check(!(query.length > 20.0f));
        query = Query({1.0f, level.GetScrollPosition() + 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 20.0f);
        level.TestAgainstPlayer(query);
        level.IsPointInPlayer({0.0f, level.GetScrollPosition(), 0.0f});
        for (const RefPtr<CPRenderObject>& enemy : std::vector<RefPtr<CPRenderObject>>(level.GetEnemies()))
            if (frame == 5)
                level.RemoveEnemy(enemy.Get());
        CollectDeletedObjects();
    }
    level.Stop();
    Check(level.GetEnemies().empty() || level.CountLiveFormations() == 0);
    kernel.RunPass();
    g_deltaTime = 0.0f;
}

// The tree over boxes placed by the file's transforms (NaNs and all), with the splines beside them.
void BuildTree(const PLevelFile& file)
{
    std::vector<RefPtr<CPRenderObject>> objects;
    for (const PLevelObject& record : file.objects)
    {
        RefPtr<CPRenderObject> object = MakeRef<CPRenderObject>(record.name);
        object->AddBox(MakeRef<CPObb>(PVector3{0.0f, 0.0f, 0.0f}, PVector3{0.5f, 0.5f, 0.5f}));
        object->SetParentMatrix(MatrixFromFileColumns(record.transform) *
                                MatrixRotationQuaternion(PQuaternion{1.0f, 0.0f, 0.0f, 0.0f}));
        object->UpdateTransform();
        objects.push_back(std::move(object));
    }
    for (const PSplineRecord& record : file.splines)
    {
        RefPtr<CPSpline> spline = MakeRef<CPSpline>();
        spline->Read(record);
        objects.push_back(std::move(spline));
    }
    RefPtr<CPLevelBranch> root = MakeRef<CPLevelBranch>();
    root->SetObjects(objects);
    root->Split();
    Check(root->GetObjects().size() == objects.size());

    RefPtr<CPPerspectiveCamera> camera = MakeRef<CPPerspectiveCamera>();
    camera->SetPerspective(1.0995574f, 10.0f, 500.0f);
    for (float position : {0.0f, -25.0f, -1000.0f})
    {
        root->Reach(position, 10.0f);
        camera->LookAt({0.0f, position, 14.5f}, {0.0f, position, 0.0f}, {0.0f, -1.0f, 0.0f});
        camera->Update();
        root->Draw(*camera);
        PSegmentQuery query = Query({-7.0f, position, 0.0f}, {1.0f, 0.0f, 0.0f}, 14.0f);
        root->Query(query);
    }
    root->Sleep();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        CPFileReader reader = InputReader(data, size);
        PLevelFile file;
        ReadLevelFile(reader, file);
        // No count is trusted beyond the bytes that could hold its records.
        Check(file.objects.size() <= size / 52 && file.splines.size() <= size / 12);
        BuildTree(file);
    }
    RunLevel(data, size);
    DestroyAllObjects(false);
    return 0;
}
