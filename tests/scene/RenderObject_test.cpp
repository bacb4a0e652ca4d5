/*
 * Exercises CPRenderObject through the scene fixture, which records script calls instead of
 * sending them. The tests cover its defaults, how local and parent matrices combine down a
 * parent-child tree, bounds joined from boxes, winding chosen by the sign of the world
 * determinant, and what FillBuffers writes into vertex and 16-bit index buffers. They also cover
 * the cached world vertex list, deep copying, script owner lookup, reparenting and destruction.
 * Transformed and SameBytes let FillBuffers be compared bit for bit with TransformVertices.
 */
#include "core/ObjectReference.h"
#include "scene/RenderObject.h"

#include "Render/Material.h"
#include "tests/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace scenetest;

namespace
{
class RenderObjectTest : public CPSceneTest
{
protected:
    void TearDown() override
    {
        // The fixture's references are dropped before the base TearDown destroys all objects, so
        // the tree is released first.
        root = child = grandchild = nullptr;
        CPSceneTest::TearDown();
    }

    // root -> child -> grandchild, each with one unit box at its origin and one triangle.
    void MakeTree()
    {
        root = MakeRef<CPRenderObject>("root");
        child = MakeRef<CPRenderObject>("child");
        grandchild = MakeRef<CPRenderObject>("grandchild");
        for (CPRenderObject* o : {root.Get(), child.Get(), grandchild.Get()})
        {
            o->SetVertices({MakeVertex(0, 0, 0), MakeVertex(1, 0, 0), MakeVertex(0, 1, 0)});
            o->SetIndices({0, 1, 2});
            o->AddBox(MakeRef<CPObb>(PVector3{0, 0, 0}, PVector3{1, 1, 1}));
        }
        child->AddChild(grandchild);
        root->AddChild(child);
    }

    RefPtr<CPRenderObject> root, child, grandchild;
};

// Compares with a 1e-5 tolerance, because the products of scaled and translated matrices carry
// float rounding.
void ExpectMatrixNear(const PMatrix& a, const PMatrix& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << "entry " << r << "," << c;
}

// A new object is inactive but visible, static and collidable, has no transform set and has empty
// bounds. Its class name is the type name, " - ", then the object's name.
TEST_F(RenderObjectTest, NewObjectHasTheDocumentedDefaults)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("ship");
    EXPECT_EQ(o->GetClassName(), "CPRenderObject - ship");
    EXPECT_EQ(o->GetSize(), sizeof(CPRenderObject));
    EXPECT_FALSE(o->IsActive());
    EXPECT_TRUE(o->IsVisible());
    EXPECT_TRUE(o->IsStatic());
    EXPECT_TRUE(o->HasCollision());
    EXPECT_FALSE(o->IsTransformSet());
    EXPECT_FALSE(o->IsFlipWinding());
    EXPECT_TRUE(o->GetBounds().IsEmpty());
    EXPECT_EQ(o->GetWorldMatrix(), PMatrix{});
}

// Without a local matrix, UpdateTransform leaves every world matrix at identity and all bounds
// empty. Once the root has one, a single call on the root also sets the grandchild, which never
// got a matrix of its own.
TEST_F(RenderObjectTest, UpdateTransformWaitsForAMatrixToBeSet)
{
    MakeTree();
    root->UpdateTransform();
    for (CPRenderObject* o : {root.Get(), child.Get(), grandchild.Get()})
    {
        EXPECT_EQ(o->GetWorldMatrix(), PMatrix{}) << o->GetName();
        EXPECT_TRUE(o->GetBounds().IsEmpty()) << o->GetName();
    }
    EXPECT_FALSE(child->IsTransformSet());

    root->SetLocalMatrix(MatrixTranslation(5, 0, 0));
    root->UpdateTransform();
    EXPECT_TRUE(grandchild->IsTransformSet());
    ExpectMatrixNear(grandchild->GetWorldMatrix(), MatrixTranslation(5, 0, 0));
}

TEST_F(RenderObjectTest, WorldMatrixAppliesLocalFirstAndChildrenFollowTheirParent)
{
    MakeTree();
    root->SetLocalMatrix(MatrixScaling(2, 2, 2));
    root->SetParentMatrix(MatrixTranslation(10, 0, 0));
    child->SetLocalMatrix(MatrixTranslation(0, 3, 0));
    root->UpdateTransform();

    // Local is applied before parent: (1,0,0) is scaled to (2,0,0), then moved to (12,0,0).
    const PVector4 p = Vec3Transform({1, 0, 0}, root->GetWorldMatrix());
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    // After the update, the child's parent matrix is the root's world matrix.
    ExpectMatrixNear(child->GetParentMatrix(), root->GetWorldMatrix());
    // The child's (0, 0, 0) is moved by its own translation, then scaled and moved by the root.
    const PVector4 q = Vec3Transform({0, 0, 0}, child->GetWorldMatrix());
    EXPECT_FLOAT_EQ(q.x, 10.0f);
    EXPECT_FLOAT_EQ(q.y, 6.0f);
}

// Box a is centred at (-5,0,0) with half extent 1 and box b at (5,0,0) with half extent (1,2,1).
// Moved by 10 in z, their union spans x -6..6, y -2..2 and z 9..11. The parent has no box, so its
// bounds come from the children alone.
TEST_F(RenderObjectTest, BoundsJoinOwnBoxesAndChildrenStartingEmptyWithoutBoxes)
{
    RefPtr<CPRenderObject> parent = MakeRef<CPRenderObject>("parent"); // no boxes of its own
    RefPtr<CPRenderObject> a = MakeRef<CPRenderObject>("a");
    RefPtr<CPRenderObject> b = MakeRef<CPRenderObject>("b");
    a->AddBox(MakeRef<CPObb>(PVector3{-5, 0, 0}, PVector3{1, 1, 1}));
    b->AddBox(MakeRef<CPObb>(PVector3{5, 0, 0}, PVector3{1, 2, 1}));
    parent->AddChild(a);
    parent->AddChild(b);
    parent->SetLocalMatrix(MatrixTranslation(0, 0, 10));
    parent->UpdateTransform();

    const PBoundingBox& box = parent->GetBounds();
    EXPECT_EQ(box.min, (PVector3{-6, -2, 9}));
    EXPECT_EQ(box.max, (PVector3{6, 2, 11}));
    EXPECT_EQ(box.center, (PVector3{0, 0, 10}));
    EXPECT_EQ(box.halfExtent, (PVector3{6, 2, 1}));
    // A child's own bounds are also in world space: -5+1 in x, 1 in y, 10+1 in z.
    EXPECT_EQ(a->GetBounds().max, (PVector3{-4, 1, 11}));
}

// Identity, a rotation and a double mirror all have determinant +1, so they flip. A single mirror
// (-1) and a flat scaling (0) do not.
TEST_F(RenderObjectTest, WindingFlipsExactlyForPositiveDeterminants)
{
    const struct
    {
        const char* what;
        PMatrix world;
        bool flip;
        uint16_t written[6];
    } cases[] = {
        {"identity", PMatrix{}, true, {10, 12, 11, 13, 15, 14}},
        {"mirror in x", MatrixScaling(-1, 1, 1), false, {10, 11, 12, 13, 14, 15}},
        {"mirror in x and y", MatrixScaling(-1, -1, 1), true, {10, 12, 11, 13, 15, 14}},
        {"rotation", MatrixRotationYawPitchRoll(0.3f, 1.2f, -2.0f), true, {10, 12, 11, 13, 15, 14}},
        {"flat", MatrixScaling(1, 0, 1), false, {10, 11, 12, 13, 14, 15}},
    };
    for (const auto& c : cases)
    {
        RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
        o->SetVertices({MakeVertex(0, 0, 0), MakeVertex(1, 0, 0), MakeVertex(0, 1, 0), MakeVertex(1, 1, 0),
                        MakeVertex(2, 0, 0), MakeVertex(2, 1, 0)});
        o->SetIndices({0, 1, 2, 3, 4, 5});
        o->SetLocalMatrix(c.world);
        o->UpdateTransform();
        EXPECT_EQ(o->IsFlipWinding(), c.flip) << c.what;

        PVertex vertices[6];
        uint16_t indices[6] = {};
        // FillBuffers returns the number of vertices written. A flipped triangle {0,1,2} with base
        // 10 is written as {10,12,11}.
        EXPECT_EQ(o->FillBuffers(vertices, indices, 10), 6) << c.what;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(indices[k], c.written[k]) << c.what << " index " << k;
    }
}

// The identity flips the one whole triangle, so 0,2,1 plus 65535 gives 65535, 1 and 0. The
// trailing pair 2,1 is copied unflipped as 1 and 0, and the sixth slot keeps its sentinel.
TEST_F(RenderObjectTest, FillBuffersCopiesAnUnfinishedLastTriangleAsItIs)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    o->SetVertices({MakeVertex(0, 0, 0), MakeVertex(1, 0, 0), MakeVertex(0, 1, 0)});
    o->SetIndices({0, 1, 2, 2, 1});
    o->SetLocalMatrix(PMatrix{});
    o->UpdateTransform();
    uint16_t indices[6] = {0, 0, 0, 0, 0, 0xBEEF};
    PVertex vertices[3];
    o->FillBuffers(vertices, indices, 65535);
    // The base wraps as 16-bit indices do.
    const uint16_t expected[6] = {65535, 1, 0, 1, 0, 0xBEEF};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(indices[k], expected[k]) << k;
}

// Without vertices nothing is written and 0 is returned, even though indices are set.
TEST_F(RenderObjectTest, FillBuffersWritesNothingForAnObjectWithoutVertices)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    o->SetIndices({0, 1, 2});
    PVertex vertex = MakeVertex(7, 7, 7);
    uint16_t indices[3] = {9, 9, 9};
    EXPECT_EQ(o->FillBuffers(&vertex, indices, 0), 0);
    EXPECT_EQ(vertex.position.x, 7.0f);
    EXPECT_EQ(indices[0], 9);
}

// Scale 2, then move by 1 in x: (1,2,3) becomes (2,4,6), then (3,4,6). The normal (0,0,1) only
// goes through the linear part, giving (0,0,2), and is not renormalised.
TEST_F(RenderObjectTest, VerticesAreTransformedWithoutRenormalisingAndKeepTheirOtherFields)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    o->SetVertices({MakeVertex(1, 2, 3)});
    o->SetLocalMatrix(MatrixScaling(2, 2, 2) * MatrixTranslation(1, 0, 0));
    o->UpdateTransform();

    PVertex out;
    o->FillBuffers(&out, nullptr, 0);
    EXPECT_EQ(out.position, (PVector3{3, 4, 6}));
    EXPECT_EQ(out.normal, (PVector3{0, 0, 2}));
    EXPECT_EQ(out.diffuse, 0xFF102030u);
    EXPECT_EQ(out.specular, 0x01020304u);
    EXPECT_EQ(out.tex1.y, 1.0f);
    // The world list holds the same, the model list is untouched.
    EXPECT_EQ(o->GetWorldVertices()[0].position, (PVector3{3, 4, 6}));
    EXPECT_EQ(o->GetVertices()[0].position, (PVector3{1, 2, 3}));

    // Marked valid, the world vertices are drawn as they are.
    o->SetWorldVerticesValid(true);
    o->SetLocalMatrix(PMatrix{});
    // The flag is set on both sides of SetLocalMatrix so it is in force for the update. The fill
    // then gives (3,4,6) from the earlier fill, not the identity result (1,2,3).
    o->SetWorldVerticesValid(true);
    o->UpdateTransform();
    o->FillBuffers(&out, nullptr, 0);
    EXPECT_EQ(out.position, (PVector3{3, 4, 6}));
}

// Adding a vertex effect makes the object non-static. The effects change only the output buffer,
// as the world list's unchanged diffuse shows.
TEST_F(RenderObjectTest, VertexEffectsApplyInOrderFromTheWorldVertices)
{
    RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
    o->SetVertices({MakeVertex(1, 0, 0), MakeVertex(2, 0, 0)});
    o->SetLocalMatrix(MatrixTranslation(0, 5, 0));
    o->UpdateTransform();
    o->AddVertexEffect(CreateVertexEffect("flick", {"1", "100", "200"}));
    o->AddVertexEffect(CreateVertexEffect("fade", {"0"}));
    EXPECT_TRUE(o->HasVertexEffects());
    EXPECT_FALSE(o->IsStatic());

    PVertex out[2];
    o->FillBuffers(out, nullptr, 0);
    // The fade replaces the flicker's colour; positions come from the world transform.
    EXPECT_EQ(out[0].diffuse, 0xFFFFFFFFu);
    // Model (2,0,0) plus the translation (0,5,0).
    EXPECT_EQ(out[1].position, (PVector3{2, 5, 0}));
    EXPECT_EQ(o->GetWorldVertices()[1].diffuse, 0xFF102030u);
}

// A mesh whose fields all differ from vertex to vertex; some colours are float NaN patterns, which must
// come through as they are.
std::vector<PVertex> VariedMesh(size_t count)
{
    std::vector<PVertex> vertices(count);
    for (size_t i = 0; i < count; ++i)
    {
        const float f = static_cast<float>(i);
        vertices[i].position = {f * 0.37f - 3.0f, 1.5f - f * 0.11f, f * 0.05f};
        vertices[i].normal = {0.6f, f * 0.01f - 0.8f, 0.1f * f};
        vertices[i].diffuse =
            i % 3 == 0 ? 0x7FA00001u : 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        vertices[i].specular = i % 4 == 1 ? 0xFFC00000u : static_cast<uint32_t>(i * 40503u);
        vertices[i].tex0 = {f / 7.0f, -f / 3.0f};
        vertices[i].tex1 = {f, 0.25f};
    }
    return vertices;
}

// Non-uniform scale, then rotation, then translation, so normals are not merely rotated and no
// axis is left untouched.
const PMatrix kTurnScaleMove = MatrixScaling(1.5f, 0.5f, 2.0f) *
                               MatrixRotationYawPitchRoll(0.3f, -0.7f, 1.1f) *
                               MatrixTranslation(4.0f, -2.0f, 0.5f);

// What TransformVertices makes of `vertices` under `matrix`: the reference FillBuffers must match.
std::vector<PVertex> Transformed(const std::vector<PVertex>& vertices, const PMatrix& matrix)
{
    RefPtr<CPRenderObject> reference = MakeRef<CPRenderObject>("reference");
    reference->SetVertices(vertices);
    reference->SetLocalMatrix(matrix);
    reference->UpdateTransform();
    // Called explicitly so the world list is filled without going through FillBuffers.
    reference->TransformVertices();
    return reference->GetWorldVertices();
}

bool SameBytes(const PVertex* a, const std::vector<PVertex>& b)
{
    // Compares raw bytes, so special float patterns must match exactly where a float == would not.
    // `a` must hold at least b.size() vertices.
    return std::memcmp(a, b.data(), b.size() * sizeof(PVertex)) == 0;
}

// FillBuffers transforms straight into the destination, aligned or not, the same to the bit as
// TransformVertices does, on the first fill, on later ones and after the object moved; the world list read
// afterwards holds the world-space vertices of the current matrix.
TEST_F(RenderObjectTest, FillBuffersWritesWhatTransformVerticesMakesToTheBit)
{
    const std::vector<PVertex> mesh = VariedMesh(37);
    const std::vector<PVertex> first = Transformed(mesh, kTurnScaleMove);
    const std::vector<PVertex> moved = Transformed(mesh, MatrixRotationZ(2.0f) * MatrixTranslation(0, 0, -9));
    // The destination is shifted by 0, 4 and 8 bytes inside a buffer 16 bytes longer than the
    // mesh, so fills at different alignments are checked and the largest shift still fits.
    for (const size_t offset : {size_t(0), size_t(4), size_t(8)})
    {
        RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
        o->SetVertices(mesh);
        o->SetLocalMatrix(kTurnScaleMove);
        o->UpdateTransform();
        std::vector<unsigned char> bytes(mesh.size() * sizeof(PVertex) + 16);
        auto* out = reinterpret_cast<PVertex*>(bytes.data() + offset);
        // Two fills under the same matrix, so the second, made after the world list exists, must
        // match the first.
        for (int fill = 0; fill < 2; ++fill)
        {
            ASSERT_EQ(o->FillBuffers(out, nullptr, 0), 37);
            EXPECT_TRUE(SameBytes(out, first)) << "offset " << offset << ", fill " << fill;
        }
        EXPECT_TRUE(SameBytes(o->GetWorldVertices().data(), first)) << offset;
        EXPECT_TRUE(SameBytes(o->GetVertices().data(), mesh)) << offset;

        // After a move, one update and one fill must produce the new matrix's vertices, both in
        // the buffer and in the world list.
        o->SetLocalMatrix(MatrixRotationZ(2.0f) * MatrixTranslation(0, 0, -9));
        o->UpdateTransform();
        o->FillBuffers(out, nullptr, 0);
        EXPECT_TRUE(SameBytes(out, moved)) << offset;
        EXPECT_TRUE(SameBytes(o->GetWorldVertices().data(), moved)) << offset;
    }
}

// After a fill, whatever reads or freezes the world list, edits the model or copies the object sees the
// world-space vertices of the last fill's matrix, not the model's.
TEST_F(RenderObjectTest, TheWorldListIsWorldSpaceForEveryoneAfterAFill)
{
    const std::vector<PVertex> mesh = VariedMesh(5);
    const std::vector<PVertex> drawn = Transformed(mesh, kTurnScaleMove);
    // Builds an object that has already had one fill under kTurnScaleMove.
    auto filled = [&]
    {
        RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
        o->SetVertices(mesh);
        o->SetLocalMatrix(kTurnScaleMove);
        o->UpdateTransform();
        PVertex out[5];
        o->FillBuffers(out, nullptr, 0);
        return o;
    };

    // Frozen: later moves don't reach the buffers.
    RefPtr<CPRenderObject> frozen = filled();
    frozen->SetWorldVerticesValid(true);
    frozen->SetLocalMatrix(PMatrix{});
    frozen->SetWorldVerticesValid(true);
    frozen->UpdateTransform();
    PVertex out[5];
    frozen->FillBuffers(out, nullptr, 0);
    EXPECT_TRUE(SameBytes(out, drawn));

    // Edited: the world list stays as drawn until it is replaced.
    RefPtr<CPRenderObject> edited = filled();
    // EditVertices changes the model list only.
    edited->EditVertices()[0].position = {100, 100, 100};
    EXPECT_TRUE(SameBytes(edited->GetWorldVertices().data(), drawn));
    EXPECT_EQ(edited->GetVertices()[0].position, (PVector3{100, 100, 100}));

    // Copied: the copy's world list is the source's.
    RefPtr<CPRenderObject> copy = MakeRef<CPRenderObject>("copy");
    // The copied object's world list and its fill match the source's drawn vertices without any
    // UpdateTransform on the copy.
    copy->CopyFrom(filled());
    EXPECT_TRUE(SameBytes(copy->GetWorldVertices().data(), drawn));
    copy->FillBuffers(out, nullptr, 0);
    EXPECT_TRUE(SameBytes(out, drawn));
}

// Indices plus the base vertex, 16-bit, each whole triangle's second and third swapped when the winding
// flips, for counts that end inside and outside the groups of triangles written together.
TEST_F(RenderObjectTest, FillBuffersShiftsAndFlipsIndicesOfAnyCount)
{
    struct PCase
    {
        size_t count;
        bool flip;
        int32_t base;
    };
    // Counts 3, 24 and 51 end on whole triangles, the rest leave one or two indices over. Base
    // 65530 makes the 16-bit sum wrap.
    const PCase cases[] = {{3, false, 0},  {3, true, 7},     {8, false, 1},     {24, true, 0},
                           {25, true, 3},  {26, false, 9},   {50, true, 65530}, {51, false, 65530},
                           {77, true, 12}, {100, false, 500}};
    const PMatrix mirror = MatrixScaling(-1, 1, 1), keep = MatrixScaling(1, 1, 1);
    for (const PCase& c : cases)
    {
        std::vector<uint16_t> indices(c.count);
        for (size_t k = 0; k < c.count; ++k)
            indices[k] = static_cast<uint16_t>((k * 7919) % 40);
        RefPtr<CPRenderObject> o = MakeRef<CPRenderObject>("o");
        o->SetVertices(std::vector<PVertex>(40, MakeVertex(0, 0, 0)));
        o->SetIndices(indices);
        // A positive determinant flips, so "keep" is used for the flipped cases and "mirror" for
        // the others.
        o->SetLocalMatrix(c.flip ? keep : mirror);
        o->UpdateTransform();
        ASSERT_EQ(o->IsFlipWinding(), c.flip);

        std::vector<PVertex> vertices(40);
        // One extra sentinel slot shows that nothing past the index count is written.
        std::vector<uint16_t> out(c.count + 1, 0xBEEF);
        o->FillBuffers(vertices.data(), out.data(), c.base);
        for (size_t k = 0; k < c.count; ++k)
        {
            const size_t j = k % 3;
            const bool whole = k - j + 3 <= c.count;
            // In a whole flipped triangle, position 1 reads from k+1 and position 2 from k-1. The
            // -1 is converted to size_t, and the unsigned wrap gives k-1. Indices left over at the
            // end are read from k.
            const size_t from = c.flip && whole && j ? k + (j == 1 ? 1 : -1) : k;
            // The sum is cast to 16 bits, e.g. 65530 + 39 gives 33.
            EXPECT_EQ(out[k], static_cast<uint16_t>(c.base + indices[from]))
                << "count " << c.count << ", flip " << c.flip << ", index " << k;
        }
        EXPECT_EQ(out[c.count], 0xBEEF) << "count " << c.count;
    }
}

// The copy gets new children, boxes and tracks, but shares the material pointer and copies the
// script, visibility, effects and vertices.
TEST_F(RenderObjectTest, CopyFromMakesAnIndependentTreeSharingTheMaterial)
{
    MakeTree();
    RefPtr<CPMaterial> material = MakeRef<CPMaterial>();
    root->SetMaterial(material);
    child->SetMaterial(material);
    child->SetScript(FakeScript(1));
    child->SetVisible(false);
    child->AddVertexEffect(CreateVertexEffect("fade", {"1"}));
    RefPtr<CPPartAnimation> idle = MakeTrack({1, 1, 1, 0});
    idle->SetTarget(grandchild.Get());
    grandchild->AddAnimation("idle", idle);
    grandchild->AddAnimation("fire", MakeTrack({2, 2, 2}));
    root->SetLocalMatrix(MatrixTranslation(1, 2, 3));
    root->UpdateTransform();

    RefPtr<CPRenderObject> copy = MakeRef<CPRenderObject>("fresh");
    copy->CopyFrom(root);
    copy->CopyFrom(root); // copying again replaces, it doesn't add

    EXPECT_EQ(copy->GetName(), "root");
    ASSERT_EQ(copy->GetChildren().size(), 1u);
    CPRenderObject* copiedChild = copy->GetChildren()[0].Get();
    ASSERT_EQ(copiedChild->GetChildren().size(), 1u);
    CPRenderObject* copiedGrandchild = copiedChild->GetChildren()[0].Get();
    EXPECT_EQ(copiedChild->GetName(), "child");
    EXPECT_EQ(copiedGrandchild->GetName(), "grandchild");
    EXPECT_EQ(copiedChild->GetParent(), copy.Get());
    EXPECT_EQ(copiedGrandchild->GetParent(), copiedChild);
    EXPECT_NE(copiedChild, child.Get());

    EXPECT_EQ(copy->GetMaterial().Get(), material.Get());
    EXPECT_EQ(copiedChild->GetMaterial().Get(), material.Get());
    EXPECT_EQ(copiedChild->GetScript(), FakeScript(1));
    EXPECT_FALSE(copiedChild->IsVisible());
    EXPECT_EQ(copiedChild->GetVertexEffects().size(), 1u);
    EXPECT_EQ(copy->GetBoxes().size(), 1u);
    EXPECT_NE(copy->GetBoxes()[0].Get(), root->GetBoxes()[0].Get());
    EXPECT_EQ(copy->GetBoxes()[0]->GetHalfExtent(), (PVector3{1, 1, 1}));
    EXPECT_EQ(copy->GetVertices().size(), 3u);

    // Tracks are new, bound to the copy, with the same keys; "idle" is current and loops.
    ASSERT_EQ(copiedGrandchild->GetAnimations().size(), 2u);
    // The current track of the copied grandchild is a new track bound to that grandchild, with the
    // source's durations.
    const RefPtr<CPPartAnimation>& copiedIdle = copiedGrandchild->GetCurrentAnimation();
    ASSERT_TRUE(copiedIdle);
    EXPECT_NE(copiedIdle.Get(), idle.Get());
    EXPECT_EQ(copiedIdle->GetTarget(), copiedGrandchild);
    EXPECT_TRUE(copiedIdle->IsLooping());
    EXPECT_EQ(copiedIdle->GetDurations(), idle->GetDurations());
    EXPECT_TRUE(copiedGrandchild->IsAnimated());

    // Matrices are copies: moving the copy leaves the source where it was.
    ExpectMatrixNear(copiedGrandchild->GetWorldMatrix(), MatrixTranslation(1, 2, 3));
    copy->SetLocalMatrix(MatrixTranslation(-7, 0, 0));
    copy->UpdateTransform();
    ExpectMatrixNear(copiedGrandchild->GetWorldMatrix(), MatrixTranslation(-7, 0, 0));
    ExpectMatrixNear(grandchild->GetWorldMatrix(), MatrixTranslation(1, 2, 3));
}

TEST_F(RenderObjectTest, CopyFromItselfChangesNothing)
{
    MakeTree();
    // Copying an object into itself keeps its one child and one box.
    root->CopyFrom(root);
    EXPECT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(root->GetBoxes().size(), 1u);
}

// The lookup goes up through the parents to the nearest object with a script. With none, it
// returns the root. A scripted object is its own owner.
TEST_F(RenderObjectTest, ScriptOwnerIsTheNearestScriptedObjectOrTheRoot)
{
    MakeTree();
    EXPECT_EQ(grandchild->GetScriptOwner().Get(), root.Get());
    child->SetScript(FakeScript(0));
    EXPECT_EQ(grandchild->GetScriptOwner().Get(), child.Get());
    EXPECT_EQ(child->GetScriptOwner().Get(), child.Get());
    EXPECT_EQ(root->GetScriptOwner().Get(), root.Get());
}

TEST_F(RenderObjectTest, AddChildMovesAChildAndRefusesCycles)
{
    MakeTree();
    RefPtr<CPRenderObject> other = MakeRef<CPRenderObject>("other");
    // AddChild refuses an ancestor, the object itself and null. Moving the grandchild to another
    // parent removes it from child's list.
    EXPECT_FALSE(grandchild->AddChild(root));
    EXPECT_FALSE(child->AddChild(child));
    EXPECT_FALSE(child->AddChild(nullptr));
    EXPECT_TRUE(other->AddChild(grandchild));
    EXPECT_TRUE(child->GetChildren().empty());
    EXPECT_EQ(grandchild->GetParent(), other.Get());
}

TEST_F(RenderObjectTest, DestroyedParentLeavesItsChildrenWithoutParentAndTellsTheScript)
{
    MakeTree();
    root->SetScript(FakeScript(2));
    root->Activate(150);
    root->Release(); // the script's reference
    CPRenderObject* rootAddress = root.Get();
    // Dropping the last reference and collecting destroys the root.
    root = nullptr;
    CollectDeletedObjects();
    EXPECT_FALSE(IsLiveObject(rootAddress));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_FALSE(child->IsActive()); // deactivated with its parent
    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 2u);
    // The last event names the destroyed root by its formatted reference.
    EXPECT_EQ(events[1], "delete_object " + FormatObjectReference(rootAddress));
}

} // namespace
