// Geometry files: the records, the render-object trees built from them and the matrix table.

#include "resources/Mesh.h"

#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "scene/RenderObject.h"
#include "tests/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace scenetest;

namespace
{
// Builds a node whose vertex i comes from MakeVertex(i, 1, 2), so vertex 2 sits at (2, 1, 2), and
// gives it one triangle per complete group of three vertices.
PGeometryNode Node(const std::string& name, int vertices)
{
    PGeometryNode node;
    node.name = name;
    for (int i = 0; i < vertices; ++i)
        node.vertices.push_back(MakeVertex(static_cast<float>(i), 1, 2));
    // Only full triples get indices: 6 vertices give 0..5 (the wing's index count of 6), 3 give 0,
    // 1, 2, and 0 vertices or a leftover one or two give none.
    for (int i = 0; i + 2 < vertices; i += 3)
        node.indices.insert(node.indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    return node;
}

// Ship (3 vertices, one box) -> Wing (6 vertices) -> Tip (empty); a table naming wing twice.
PGeometryFile SampleFile()
{
    PGeometryFile file;
    file.header0 = 7;
    file.root = Node("Ship", 3);
    // Centre (1, 2, 3) and half-extent (4, 5, 6); the fourth component of each is 0 and doesn't
    // show in the read box's vectors.
    file.root.boxes.push_back({{1, 2, 3, 0}, {4, 5, 6, 0}});
    PGeometryNode wing = Node("Wing", 6);
    // Written upper-case so the read tree's "tip" shows the case folding on a grandchild too.
    wing.children.push_back(Node("TIP", 0));
    file.root.children.push_back(wing);
    file.hasMatrixTable = true;
    // Two entries under one name, translating by x = 1 and then x = 2: the table read back keeps
    // only the later, and the non-finite test spoils the second to see the first survive.
    for (float x : {1.0f, 2.0f})
    {
        PNamedMatrix entry;
        entry.name = "WING";
        MatrixToFileColumns(MatrixTranslation(x, 0, 0), entry.values);
        file.matrices.push_back(entry);
    }
    return file;
}

// Serialises a file into the writer's memory buffer, the bytes a reader is then fed; nothing goes
// to disk.
std::vector<uint8_t> Bytes(const PGeometryFile& file)
{
    CPFileWriter writer("x");
    WriteGeometryFile(file, writer);
    return writer.GetBuffer();
}

class MeshTest : public CPSceneTest
{
protected:
    // Each call makes a fresh reader and keeps it in `reader`, so a test can ask the last one
    // about overrun and remaining bytes after the read; the returned reference is good until the
    // next call.
    CPFileReader& Reader(const std::vector<uint8_t>& bytes)
    {
        reader = std::make_unique<CPFileReader>("x");
        reader->LoadFromMemory(bytes.data(), bytes.size());
        return *reader;
    }
    std::unique_ptr<CPFileReader> reader;
};

TEST_F(MeshTest, ReadsTheTreeWithMeshesBoxesAndTheMatrixTable)
{
    std::vector<std::string> hooked;
    PMatrixTable matrices;
    // The hook sees each built object, and the matrix table is filled through the out pointer.
    RefPtr<CPRenderObject> ship = ReadGeometryFile(
        Reader(Bytes(SampleFile())), [&](const RefPtr<CPRenderObject>& o) { hooked.push_back(o->GetName()); },
        &matrices);
    ASSERT_TRUE(ship);
    EXPECT_FALSE(reader->IsOverrun());
    EXPECT_EQ(hooked, (std::vector<std::string>{"tip", "wing", "ship"})); // children before their parent

    EXPECT_EQ(ship->GetName(), "ship");
    ASSERT_EQ(ship->GetChildren().size(), 1u);
    const RefPtr<CPRenderObject>& wing = ship->GetChildren()[0];
    EXPECT_EQ(wing->GetName(), "wing");
    EXPECT_EQ(wing->GetParent(), ship.Get());
    EXPECT_EQ(wing->GetVertexCount(), 6);
    EXPECT_EQ(wing->GetIndexCount(), 6);
    EXPECT_EQ(wing->GetChildren()[0]->GetVertexCount(), 0);

    // The model-space colours turn white; the drawn world-space list keeps the file's.
    EXPECT_EQ(ship->GetVertices()[2].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(ship->GetWorldVertices()[2].diffuse, 0xFF102030u);
    // With no transform on the root, the world-space copy keeps vertex 2 at its written (2, 1, 2).
    EXPECT_EQ(ship->GetWorldVertices()[2].position, (PVector3{2, 1, 2}));
    EXPECT_EQ(ship->GetVertices()[2].tex1.x, 0.75f);

    ASSERT_EQ(ship->GetBoxes().size(), 1u);
    EXPECT_EQ(ship->GetBoxes()[0]->GetCenter(), (PVector3{1, 2, 3}));
    EXPECT_EQ(ship->GetBoxes()[0]->GetHalfExtent(), (PVector3{4, 5, 6}));

    // Both records are named "WING", read as "wing", so the map holds a single key.
    ASSERT_EQ(matrices.size(), 1u);
    EXPECT_EQ(matrices.at("wing"), MatrixTranslation(2, 0, 0)); // the later entry wins
    // Only objects named in the table take its matrix: the wing gets the translation by 2 and is
    // marked set, while the ship, absent from the table, stays unset.
    ApplyMatrixTable(*ship, matrices);
    EXPECT_TRUE(wing->IsTransformSet());
    EXPECT_FALSE(ship->IsTransformSet());
    EXPECT_EQ(wing->GetLocalMatrix(), MatrixTranslation(2, 0, 0));
}

TEST_F(MeshTest, FileEndingAfterTheRootHasNoMatrixTable)
{
    PGeometryFile file = SampleFile();
    file.hasMatrixTable = false;
    // A leftover entry shows the reader empties the table even when the file carries none.
    PMatrixTable matrices = {{"stale", PMatrix{}}};
    EXPECT_TRUE(ReadGeometryFile(Reader(Bytes(file)), {}, &matrices));
    EXPECT_TRUE(matrices.empty());
    EXPECT_FALSE(reader->IsOverrun());
}

TEST_F(MeshTest, NamesEndAtTheirFirstZeroOrFillTheWholeBlock)
{
    std::vector<uint8_t> bytes = Bytes(SampleFile());
    // The node record starts 8 bytes into the file, which the test cuts off to read the node alone
    // with ReadGeometryNode, and its name block 4 bytes after that.
    const size_t name = 8 + 4;
    std::memset(&bytes[name], 0, kGeometryNameSize);
    // The name stops at its first zero; the bytes after it in the block are ignored and the rest
    // is lower-cased to "ship".
    std::memcpy(&bytes[name], "Ship\0junk", 9);
    EXPECT_EQ(ReadGeometryNode(Reader(std::vector<uint8_t>(bytes.begin() + 8, bytes.end())))->GetName(),
              "ship");

    // With no zero in the block every byte is name, and reading still goes on past it to the child
    // (one child).
    std::memset(&bytes[name], 'A', kGeometryNameSize);
    RefPtr<CPRenderObject> o = ReadGeometryNode(Reader(std::vector<uint8_t>(bytes.begin() + 8, bytes.end())));
    EXPECT_EQ(o->GetName(), std::string(kGeometryNameSize, 'a'));
    EXPECT_EQ(o->GetChildren().size(), 1u);
}

TEST_F(MeshTest, EmptyNodeIsAValidObject)
{
    // A default file: a named root with no vertices, boxes, children or matrix table.
    PGeometryFile file;
    file.root.name = "empty";
    RefPtr<CPRenderObject> o = ReadGeometryFile(Reader(Bytes(file)));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetVertexCount(), 0);
    EXPECT_TRUE(o->GetBoxes().empty());
    EXPECT_TRUE(o->GetChildren().empty());
}

TEST_F(MeshTest, TrianglesNamingMissingVerticesAreDropped)
{
    PGeometryFile file;
    file.root = Node("o", 3);
    // Triples (0,1,2), (0,1,3), (2,1,0) and a stray (1,2): the second names vertex 3 of a
    // three-vertex node and the last is incomplete, so 0,1,2,2,1,0 remain.
    file.root.indices = {0, 1, 2, 0, 1, 3, 2, 1, 0, 1, 2};
    RefPtr<CPRenderObject> o = ReadGeometryFile(Reader(Bytes(file)));
    EXPECT_EQ(o->GetIndices(), (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
}

TEST_F(MeshTest, MatrixEntriesThatAreNotFiniteAreLeftOut)
{
    PGeometryFile file = SampleFile();
    // The second wing entry gets a NaN, and its copy renamed "tip" also an infinity; both are left
    // out, so "wing" keeps the first entry's translation by 1 and "tip" never appears.
    file.matrices[1].values[4] = NAN;
    file.matrices.push_back(file.matrices[1]);
    file.matrices.back().name = "tip";
    file.matrices.back().values[0] = INFINITY;
    PMatrixTable matrices;
    ReadGeometryFile(Reader(Bytes(file)), {}, &matrices);
    ASSERT_EQ(matrices.size(), 1u);
    EXPECT_EQ(matrices.at("wing"), MatrixTranslation(1, 0, 0));
}

TEST_F(MeshTest, LyingCountsStopTheReadingAndKeepWhatCameBefore)
{
    const std::vector<uint8_t> good = Bytes(SampleFile());
    // Each count follows the field before it: 8 file bytes, 4 bytes and the name block, then 4
    // plus three vertices, then 4 plus three 2-byte indices, then 4 plus one box.
    const size_t rootVertexCount = 8 + 4 + kGeometryNameSize;
    const size_t rootIndexCount = rootVertexCount + 4 + 3 * sizeof(PVertex);
    const size_t rootBoxCount = rootIndexCount + 4 + 3 * 2;
    const size_t rootChildCount = rootBoxCount + 4 + kGeometryBoxSize;
    // A copy of the good file with one 4-byte count overwritten in host byte order.
    auto withInt = [&](size_t offset, int32_t value)
    {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    // Each case lists what the root still holds: everything read before the bad count stays,
    // nothing after it; 1 << 26 vertices and INT32_MAX indices are more than the file holds, and
    // the cut case still keeps the child whose record the cut falls in.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int vertices;
        size_t boxes;
        size_t children;
    } cases[] = {
        {"negative vertex count", withInt(rootVertexCount, -1), 0, 0, 0},
        {"vertex count beyond the data", withInt(rootVertexCount, 1 << 26), 0, 0, 0},
        {"index count beyond the data", withInt(rootIndexCount, INT32_MAX), 3, 0, 0},
        {"negative box count", withInt(rootBoxCount, INT32_MIN), 3, 0, 0},
        {"child count beyond the data", withInt(rootChildCount, 1000), 3, 1, 0},
        {"cut inside the child", std::vector<uint8_t>(good.begin(), good.begin() + rootChildCount + 300), 3,
         1, 1},
    };
    for (const auto& c : cases)
    {
        PMatrixTable matrices;
        RefPtr<CPRenderObject> o = ReadGeometryFile(Reader(c.bytes), {}, &matrices);
        ASSERT_TRUE(o) << c.what;
        EXPECT_EQ(o->GetVertexCount(), c.vertices) << c.what;
        EXPECT_EQ(o->GetBoxes().size(), c.boxes) << c.what;
        EXPECT_EQ(o->GetChildren().size(), c.children) << c.what;
        // Every bad count leaves the reader overrun with nothing left, and no matrix table is read
        // after it.
        EXPECT_TRUE(reader->IsOverrun()) << c.what;
        EXPECT_EQ(reader->GetRemaining(), 0u) << c.what;
        EXPECT_TRUE(matrices.empty()) << c.what;
    }
}

TEST_F(MeshTest, EveryPrefixOfAFileReadsSafely)
{
    const std::vector<uint8_t> good = Bytes(SampleFile());
    // n runs up to good.size() inclusive, so the whole file is tried as well.
    for (size_t n = 0; n <= good.size(); ++n)
    {
        PMatrixTable matrices;
        RefPtr<CPRenderObject> o =
            ReadGeometryFile(Reader(std::vector<uint8_t>(good.begin(), good.begin() + n)), {}, &matrices);
        // Not even the root's name: nothing, as for a missing file.
        EXPECT_EQ(static_cast<bool>(o), n >= 8 + 4 + kGeometryNameSize + 16) << n;
        // Wherever the table is cut, it holds at most the one name "wing".
        EXPECT_LE(matrices.size(), 1u);
    }
}

TEST_F(MeshTest, NestingDeeperThanTheLimitStops)
{
    // Each level one child deep, far beyond the limit.
    PGeometryNode* node = nullptr;
    PGeometryFile file;
    file.root.name = "level1";
    node = &file.root;
    // The chain reaches kMaxGeometryDepth + 10 levels, counting level1 at the root.
    for (int level = 2; level <= kMaxGeometryDepth + 10; ++level)
    {
        node->children.push_back(Node("level" + std::to_string(level), 0));
        // Each push_back goes into the newest node's own children, so the pointer into its
        // parent's vector stays valid.
        node = &node->children.back();
    }
    RefPtr<CPRenderObject> o = ReadGeometryFile(Reader(Bytes(file)));
    int depth = 1;
    // Counts the kept levels by following first children; the reader stops at exactly
    // kMaxGeometryDepth and marks the stream overrun.
    for (CPRenderObject* p = o.Get(); !p->GetChildren().empty(); p = p->GetChildren()[0].Get())
        ++depth;
    EXPECT_EQ(depth, kMaxGeometryDepth);
    EXPECT_TRUE(reader->IsOverrun());
}

TEST_F(MeshTest, ParsedRecordsMatchTheWrittenOnes)
{
    const PGeometryFile written = SampleFile();
    PGeometryFile read;
    // ParseGeometryFile fills the records instead of building objects; names still come back
    // lower-cased.
    ASSERT_TRUE(ParseGeometryFile(Reader(Bytes(written)), read));
    EXPECT_EQ(read.header0, 7);
    EXPECT_EQ(read.root.name, "ship");
    EXPECT_EQ(read.root.children[0].children[0].name, "tip");
    EXPECT_EQ(read.root.vertices.size(), 3u);
    EXPECT_EQ(read.root.boxes[0].halfExtent.z, 6.0f);
    ASSERT_EQ(read.matrices.size(), 2u);
    EXPECT_EQ(read.matrices[0].name, "wing");
    // Both matrix records are kept here, unlike in the table, so writing them again gives a file
    // of the same size.
    EXPECT_EQ(Bytes(read).size(), Bytes(written).size());
}
} // namespace
