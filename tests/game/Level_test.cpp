// The level: loading a level file (light, scenery, end marker, splines, files cut short or missing), the tree
// over its objects, the run (scroll, end, waking and sleeping) and the collision questions.

#include "core/Kernel.h"
#include "core/TextCodec.h"
#include "Render/RenderBlock.h"
#include "tests/game/LevelTestSupport.h"

#include <gmock/gmock.h>

using namespace leveltest;
using ::testing::HasSubstr;

namespace
{
// Every node of the tree, depth first.
void CollectNodes(CPLevelBranch* node, std::vector<CPLevelBranch*>& out)
{
    if (!node)
        return;
    out.push_back(node);
    CollectNodes(node->GetLeft(), out);
    CollectNodes(node->GetRight(), out);
}

std::vector<CPLevelBranch*> Leaves(CPLevelBranch* root)
{
    std::vector<CPLevelBranch*> nodes, leaves;
    CollectNodes(root, nodes);
    for (CPLevelBranch* node : nodes)
        if (!node->GetLeft())
            leaves.push_back(node);
    return leaves;
}

using LevelTest = CPLevelTest;

TEST_F(LevelTest, LightColourAndDirectionFromTheFirstRecord)
{
    const struct
    {
        float row3[3]; // M31, M32, M33: where the light's -Z axis comes from
        PVector3 direction;
    } cases[] = {
        {{0, 0, 1}, {0, 0, -1}},
        {{0.6f, 0, 0.8f}, {0.6f, 0, -0.8f}}, // the X of B - A is negated
        {{0, 0.6f, 0.8f}, {0, -0.6f, -0.8f}},
    };
    for (const auto& c : cases)
    {
        PLevelFile file = LevelWith({PlacedAt("crate", 0, 5)});
        file.hasLight = true;
        file.lightCount = 3; // two more records of 28 bytes, skipped
        file.light.colour = 0xAAFF8000;
        float* t = file.light.transform;
        // The file keeps the matrix column by column: M31, M32, M33 are entries 2, 6 and 10.
        t[0] = t[5] = 1.0f;
        t[2] = c.row3[0], t[6] = c.row3[1], t[10] = c.row3[2];
        t[3] = 4.0f; // M41: a translation moves both points alike
        WriteLevel("light.lvl", file);
        ASSERT_TRUE(level->Load("light.lvl"));
        const PLight& light = level->GetLight();
        EXPECT_EQ(light.type, kLightDirectional);
        EXPECT_NEAR(light.direction.x, c.direction.x, 1e-6f);
        EXPECT_NEAR(light.direction.y, c.direction.y, 1e-6f);
        EXPECT_NEAR(light.direction.z, c.direction.z, 1e-6f);
        EXPECT_FLOAT_EQ(light.diffuse.r, 1.0f);
        EXPECT_FLOAT_EQ(light.diffuse.g, 128 * 0.003921569f);
        EXPECT_FLOAT_EQ(light.diffuse.b, 0.0f);
        EXPECT_FLOAT_EQ(light.diffuse.a, 1.0f);
        EXPECT_FLOAT_EQ(light.specular.g, light.diffuse.g);
        EXPECT_FLOAT_EQ(light.range, 10000.0f);
        EXPECT_EQ(level->GetBranchRoot()->GetObjects().size(), 1u) << "the object after the skipped lights";
    }

    // A file without a light keeps the last one's colour and direction.
    WriteLevel("dark.lvl", LevelWith({}));
    ASSERT_TRUE(level->Load("dark.lvl"));
    EXPECT_NEAR(level->GetLight().direction.z, -0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(level->GetLight().diffuse.r, 1.0f);
}

TEST_F(LevelTest, SceneryIsPlacedThePlayerAndTheEndMarkerAreNotObjects)
{
    PLevelObject marker;
    marker.name = "endlevel";
    marker.transform[7] = -200.0f;
    PLevelFile file = LevelWith({PlacedAt("crate", 1, -20),
                                 Placed("crate", MatrixRotationZ(0.5f) * MatrixTranslation(-2, -30, 0)),
                                 PlacedAt("player", 0, 0), marker, PlacedAt("nothing", 0, -40)});
    WriteLevel("scenery.lvl", file);
    ASSERT_TRUE(level->Load("scenery.lvl"));
    EXPECT_FLOAT_EQ(level->GetEndPosition(), -190.0f);
    const std::vector<RefPtr<CPRenderObject>>& objects = level->GetBranchRoot()->GetObjects();
    ASSERT_EQ(objects.size(), 2u)
        << "player, end marker and the definition that can't be loaded are not objects";
    EXPECT_EQ(WorldPosition(*objects[0]), (PVector3{1, -20, 0}));
    EXPECT_NEAR(WorldPosition(*objects[1]).y, -30.0f, 1e-5f);
    EXPECT_TRUE(level->GetPlayer()) << "player.rdf is loaded on its own";
    EXPECT_TRUE(level->GetStarField());
    EXPECT_TRUE(level->GetCamera());
    EXPECT_THAT(Errors(), HasSubstr("nothing.rdf"));

    // Without an end marker the end position stays where the last level put it.
    WriteLevel("endless.lvl", LevelWith({PlacedAt("crate", 0, -5)}));
    ASSERT_TRUE(level->Load("endless.lvl"));
    EXPECT_FLOAT_EQ(level->GetEndPosition(), -190.0f);
}

TEST_F(LevelTest, MissingFileLeavesTheLevelAsItWas)
{
    WriteLevel("one.lvl", LevelWith({PlacedAt("crate", 0, -5)}));
    ASSERT_TRUE(level->Load("one.lvl"));
    CPLevelBranch* root = level->GetBranchRoot();
    log.clear();
    EXPECT_FALSE(level->Load("gone.lvl"));
    EXPECT_EQ(level->GetBranchRoot(), root);
    EXPECT_THAT(Errors(), HasSubstr("Невозможно открыть файл - Data\\Levels\\gone.lvl."_cp1251));
}

TEST_F(LevelTest, FileCutShortKeepsWhatWasReadWhole)
{
    PLevelFile file =
        LevelWith({PlacedAt("crate", 0, -5), PlacedAt("crate", 0, -10), PlacedAt("crate", 0, -15)},
                  {StraightSpline("enemy-2-1-1-0-0", {{0, -20, 0}, {0, -30, 0}})});
    CPFileWriter writer("cut");
    WriteLevelFile(writer, file);
    std::vector<uint8_t> bytes = writer.GetBuffer();
    // Cut inside the third object record.
    bytes.resize(4 + 4 + 2 * (4 + 5 + 48) + 20);
    WriteDiskFile("Data/Levels/cut.lvl", bytes);
    log.clear();
    ASSERT_TRUE(level->Load("cut.lvl"));
    EXPECT_EQ(level->GetBranchRoot()->GetObjects().size(), 2u);
    EXPECT_THAT(log,
                ::testing::Contains(std::make_pair(
                    int(kLogFormat),
                    std::string("Data\\Levels\\cut.lvl is cut short: the level plays with the records read "
                                "whole\n"))));
}

TEST_F(LevelTest, TreeSeparatesObjectsAndKeepsEqualCentresInOneLeaf)
{
    WriteLevel("tree.lvl",
               LevelWith({PlacedAt("crate", 0, -10), PlacedAt("crate", 0, -10), PlacedAt("crate", 0, -40),
                          PlacedAt("rock", 3, -70), PlacedAt("bonus_armor", -2, -40)},
                         {StraightSpline("enemy-1-0-1-0-0", {{0, -60, 0}, {0, -80, 0}})}));
    ASSERT_TRUE(level->Load("tree.lvl"));
    CPLevelBranch* root = level->GetBranchRoot();
    EXPECT_EQ(root->GetObjects().size(), 6u);
    // Every node keeps all objects of its subtree; the two crates at -10 can't be separated.
    const std::vector<CPLevelBranch*> leaves = Leaves(root);
    size_t inLeaves = 0;
    bool pair = false;
    for (CPLevelBranch* leaf : leaves)
    {
        inLeaves += leaf->GetObjects().size();
        pair = pair || leaf->GetObjects().size() == 2;
    }
    EXPECT_EQ(inLeaves, 6u);
    EXPECT_TRUE(pair);
    EXPECT_EQ(leaves.size(), 5u);

    // The rock has no collision box: it is placed by its vertices, far down the level.
    EXPECT_NEAR(root->GetBounds().min.y, -70.0f, 1e-4f);

    // Static geometry: four scenery objects of three vertices. The spline is dynamic, and so is the bonus,
    // which must vanish when it is picked up.
    EXPECT_EQ(root->GetStaticObjects().size(), 4u);
    EXPECT_EQ(root->GetVertexCount(), 12);
    EXPECT_EQ(root->GetIndexCount(), 12);
    ASSERT_EQ(root->GetDynamicObjects().size(), 2u);
    EXPECT_EQ(root->GetDynamicObjects()[0]->GetName(), "bonus_armor");
    EXPECT_EQ(root->GetDynamicObjects()[1]->GetName(), "CPSpline");
    EXPECT_EQ(root->GetMergedBlocks().size(), 1u);

    // The bonus is found in its leaf by its name.
    size_t bonuses = 0;
    for (CPLevelBranch* leaf : leaves)
        bonuses += leaf->GetBonuses().size();
    EXPECT_EQ(bonuses, 1u);
    EXPECT_TRUE(root->GetBonuses().empty());
}

// Writes `Data/Meshes/NAME.geo` and `NAME.rdf`: a model whose root node has parts[0] vertices and whose child
// nodes have the further counts, each a run of triangles within 0.2 of the origin, with a collision box.
void WriteModel(const std::string& name, const std::vector<int>& parts)
{
    auto node = [](const std::string& nodeName, int vertices)
    {
        PGeometryNode result;
        result.name = nodeName;
        for (int i = 0; i < vertices; ++i)
        {
            PVertex v;
            v.position = {static_cast<float>(i % 100) * 0.002f, static_cast<float>(i / 100) * 0.001f, 0.0f};
            result.vertices.push_back(v);
        }
        for (int i = 0; i + 2 < vertices; i += 3)
            result.indices.insert(
                result.indices.end(),
                {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
        return result;
    };
    PGeometryFile geometry;
    geometry.root = node(name, parts[0]);
    geometry.root.boxes.push_back({{0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0}});
    for (size_t i = 1; i < parts.size(); ++i)
        geometry.root.children.push_back(node(name + "_part" + std::to_string(i), parts[i]));
    CPFileWriter writer(name + ".geo");
    WriteGeometryFile(geometry, writer);
    WriteDiskFile("Data/Meshes/" + name + ".geo", writer.GetBuffer());
    WriteDiskFile("Data/Meshes/" + name + ".rdf", "geometry = " + name + ".geo\n[" + name + "]\n");
}

// The vertices a merged block holds, and how many objects.
std::pair<int32_t, size_t> BlockContents(const CPRenderBlock& block)
{
    int32_t vertices = 0;
    size_t objects = 0;
    for (const CPRenderBlock::PFramePiece& piece : block.GetFramePieces())
    {
        vertices += piece.piece->vertexCount;
        objects += piece.piece->objects.size();
    }
    return {vertices, objects};
}

TEST_F(LevelTest, BigSceneryIsSpreadOverBlocksUnderTheLimitAndAllOfItIsDrawn)
{
    const struct
    {
        const char* what;
        std::vector<PLevelObject> objects;
        std::vector<int32_t> blocks; // the vertices of each block, leaf after leaf (depth first)
    } cases[] = {
        {"two models in one place, under the limit",
         {PlacedAt("small", 0, -5), PlacedAt("small", 0, -5)},
         {6000}},
        {"a model of 14000 vertices in one node", {PlacedAt("big", 0, -5)}, {14000}},
        {"a model of two parts, 10900 and 3100", {PlacedAt("parts", 0, -5)}, {10900, 3100}},
        {"five models in one place",
         {PlacedAt("small", 0, -5), PlacedAt("small", 0, -5), PlacedAt("small", 0, -5),
          PlacedAt("small", 0, -5), PlacedAt("small", 0, -5)},
         {9000, 6000}},
        {"a big model between small ones",
         {PlacedAt("small", 0, -5), PlacedAt("big", 0, -5), PlacedAt("small", 0, -5)},
         {3000, 14000, 3000}},
        {"two big models apart", {PlacedAt("big", 0, -5), PlacedAt("big", 0, -30)}, {14000, 14000}},
    };
    WriteModel("small", {3000});
    WriteModel("big", {14000});
    WriteModel("parts", {10900, 3100});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteLevel("big.lvl", LevelWith(c.objects));
        ASSERT_TRUE(level->Load("big.lvl"));
        CPLevelBranch* root = level->GetBranchRoot();
        if (root->GetLeft())
            EXPECT_EQ(root->GetMergedBlocks().empty(),
                      root->GetVertexCount() >= CPLevelBranch::kMaxMergedVertices)
                << "a node over the limit is drawn through its children";
        std::vector<int32_t> blocks;
        for (CPLevelBranch* leaf : Leaves(root))
        {
            int32_t inBlocks = 0;
            for (const RefPtr<CPRenderBlock>& block : leaf->GetMergedBlocks())
            {
                const auto [vertices, objects] = BlockContents(*block);
                EXPECT_TRUE(vertices < CPLevelBranch::kMaxMergedVertices || objects == 1u)
                    << "a block over the limit holds one object: " << vertices << " vertices, " << objects
                    << " objects";
                blocks.push_back(vertices);
                inBlocks += vertices;
            }
            EXPECT_EQ(inBlocks, leaf->GetVertexCount()) << "every static vertex of a leaf is in a block";
        }
        EXPECT_EQ(blocks, c.blocks);
    }
}

TEST_F(LevelTest, SceneryMeshesReadAgainAreMergedAgain)
{
    loader->RememberTrees();
    WriteModel("small", {3000});
    WriteLevel("rocks.lvl", LevelWith({PlacedAt("small", 0, -5), PlacedAt("small", 0, -5)}));
    ASSERT_TRUE(level->Load("rocks.lvl"));
    CPLevelBranch* root = level->GetBranchRoot();
    ASSERT_EQ(root->GetMergedBlocks().size(), 1u);
    ASSERT_EQ(BlockContents(*root->GetMergedBlocks()[0]).first, 6000);

    WriteModel("small", {4500});
    EXPECT_EQ(loader->ReloadFile("Data\\Meshes\\small.geo").error, "");
    root->MergeStaticObjectsAgain();
    ASSERT_EQ(root->GetMergedBlocks().size(), 1u);
    EXPECT_EQ(BlockContents(*root->GetMergedBlocks()[0]), std::make_pair(9000, size_t{2}));
    EXPECT_EQ(root->GetVertexCount(), 9000);
}

TEST_F(LevelTest, StartWithoutALevelDoesNothing)
{
    level->Start();
    EXPECT_FALSE(level->IsRunning());
    EXPECT_TRUE(kernel->GetRunningTasks().empty());
    Run(2, 0.1f);
    EXPECT_FLOAT_EQ(level->GetScrollPosition(), 0.0f);
}

TEST_F(LevelTest, RunScrollsWakesFormationsAndStopsAtTheEnd)
{
    // A formation whose clones start at y = -30 ... -32, flying down: reached when the scroll is within 10 of
    // its box.
    WriteLevel("run.lvl",
               LevelWith({EndMarker(-25)}, {StraightSpline("enemy-2-2-1-0-0", {{0, -30, 0}, {0, -60, 0}})}));
    ASSERT_TRUE(level->Load("run.lvl"));
    level->score = 1234;
    level->Start();
    EXPECT_TRUE(level->IsRunning());
    EXPECT_EQ(level->lives, 3);
    EXPECT_FLOAT_EQ(level->armor, 5.0f);
    EXPECT_EQ(level->weaponUpgrade, 0);
    EXPECT_EQ(level->score, 1234) << "the score carries over";
    EXPECT_TRUE(level->GetPlayer()->IsActive());

    Run(10, 1.0f);
    EXPECT_FLOAT_EQ(level->GetScrollPosition(), -10.0f);
    EXPECT_EQ(level->CountLiveFormations(), 0u) << "the formation at -31 is not in reach yet (10 + 1.5)";
    Run(10, 1.0f);
    EXPECT_EQ(level->CountLiveFormations(), 1u);
    EXPECT_EQ(level->GetEnemies().size(), 2u);
    Run(10, 1.0f);
    EXPECT_TRUE(level->IsEndReached());
    EXPECT_FLOAT_EQ(level->GetScrollPosition(), -25.0f) << "clamped to the end";
    Run(2, 1.0f);
    EXPECT_FLOAT_EQ(level->GetScrollPosition(), -25.0f);

    level->Stop();
    EXPECT_TRUE(level->IsStopped());
    EXPECT_FALSE(level->IsRunning());
    EXPECT_FALSE(level->GetPlayer());
    EXPECT_TRUE(level->GetEnemies().empty()) << "the formation was put to sleep";
    EXPECT_EQ(level->CountLiveFormations(), 0u);
    Run(2, 1.0f);
    EXPECT_FLOAT_EQ(level->GetScrollPosition(), -25.0f);
    // Stopped: the collision questions answer "nothing" at once.
    PSegmentQuery query = Query({0, -25, 0}, {0, 1, 0}, 5);
    EXPECT_EQ(level->TestAgainstEnemies(query), kLevelNoHit);
    EXPECT_FALSE(level->IsPointInPlayer({0, 0, 0}));
}

TEST_F(LevelTest, FormationBehindTheScrollGoesToSleep)
{
    WriteLevel("sleep.lvl",
               LevelWith({EndMarker(-100)}, {StraightSpline("enemy-1-0-0-0-0", {{0, -5, 0}, {0, -6, 0}}),
                                             StraightSpline("enemy-1-0-0-0-0", {{4, -50, 0}, {4, -51, 0}})}));
    ASSERT_TRUE(level->Load("sleep.lvl"));
    level->Start();
    Run(1, 0.5f);
    EXPECT_EQ(level->CountLiveFormations(), 1u);
    Run(20, 1.0f); // scroll -20.5: the first formation (at -5, half-height 0.5) is out of reach behind
    EXPECT_EQ(level->CountLiveFormations(), 0u);
    Run(20, 1.0f); // -40.5: the second is in reach
    EXPECT_EQ(level->CountLiveFormations(), 1u);
    ASSERT_EQ(level->GetEnemies().size(), 1u);
    EXPECT_NEAR(WorldPosition(*level->GetEnemies()[0]).x, 4.0f, 1e-4f);
}

TEST_F(LevelTest, CollisionQuestionsOnAKnownLayout)
{
    // A crate at (0, -5); a formation of one enemy standing at (3, -5); the player at the origin.
    WriteLevel("hits.lvl", LevelWith({EndMarker(-100), PlacedAt("crate", 0, -5)},
                                     {StraightSpline("enemy-1-0-0-0-0", {{3, -5, 0}, {3, -6, 0}})}));
    ASSERT_TRUE(level->Load("hits.lvl"));
    // The player's script places the ship in the game; here the test does.
    level->GetPlayer()->SetParentMatrix(MatrixIdentity());
    level->GetPlayer()->UpdateTransform();
    level->Start();
    Run(1, 0.0f);
    ASSERT_EQ(level->GetEnemies().size(), 1u);

    const struct
    {
        PVector3 origin, direction;
        float length;
        PLevelTestResult enemies, player;
        float after; // the query's length after the enemy test
    } cases[] = {
        // Along +X at y = -5 from x = -2: leaves the crate at x = 0.5, then the enemy at 3.5: the crate is
        // nearer.
        {{-2, -5, 0}, {1, 0, 0}, 10, kLevelHit, kLevelHit, 2.5f},
        // From x = 2 toward +X: only the enemy (and the player test sees only the scenery: nothing).
        {{2, -5, 0}, {1, 0, 0}, 3, kLevelHit, kLevelNoHit, 1.5f},
        // Up from below the player: the player's box is left at y = -0.5.
        {{0, 2, 0}, {0, -1, 0}, 3, kLevelNoHit, kLevelHit, 3},
        {{7.6f, 0, 0}, {-1, 0, 0}, 20, kLevelOutsidePlay, kLevelOutsidePlay, 20},
        {{0, 9.5f, 0}, {0, -1, 0}, 20, kLevelOutsidePlay, kLevelOutsidePlay, 20},
        {{0, -9.5f, 0}, {0, 1, 0}, 20, kLevelOutsidePlay, kLevelOutsidePlay, 20},
    };
    for (const auto& c : cases)
    {
        PSegmentQuery query = Query(c.origin, c.direction, c.length);
        EXPECT_EQ(level->TestAgainstEnemies(query), c.enemies) << c.origin.x << "," << c.origin.y;
        EXPECT_NEAR(query.length, c.after, 1e-4f) << c.origin.x << "," << c.origin.y;
        query = Query(c.origin, c.direction, c.length);
        EXPECT_EQ(level->TestAgainstPlayer(query), c.player) << c.origin.x << "," << c.origin.y;
    }

    PSegmentQuery query = Query({2, -5, 0}, {1, 0, 0}, 3);
    level->TestAgainstEnemies(query);
    EXPECT_EQ(query.hitPart.Get(), level->GetEnemies()[0].Get());
    EXPECT_TRUE(level->IsPointInPlayer({0.4f, 0.4f, 0}));
    EXPECT_FALSE(level->IsPointInPlayer({0.6f, 0, 0}));
}
} // namespace
