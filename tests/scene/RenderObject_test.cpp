#include "scene/RenderObject.h"

#include "Render/Material.h"
#include "script/ScriptCommand.h"
#include "tests/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace scenetest;

namespace
{
class RenderObjectTest : public CPSceneTest
{
protected:
    void TearDown() override
    {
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

void ExpectMatrixNear(const PMatrix& a, const PMatrix& b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << "entry " << r << "," << c;
}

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

    const PVector4 p = Vec3Transform({1, 0, 0}, root->GetWorldMatrix());
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    ExpectMatrixNear(child->GetParentMatrix(), root->GetWorldMatrix());
    // The child's (0, 0, 0) is moved by its own translation, then scaled and moved by the root.
    const PVector4 q = Vec3Transform({0, 0, 0}, child->GetWorldMatrix());
    EXPECT_FLOAT_EQ(q.x, 10.0f);
    EXPECT_FLOAT_EQ(q.y, 6.0f);
}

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
    EXPECT_EQ(a->GetBounds().max, (PVector3{-4, 1, 11}));
}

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
        EXPECT_EQ(o->FillBuffers(vertices, indices, 10), 6) << c.what;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(indices[k], c.written[k]) << c.what << " index " << k;
    }
}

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
    o->SetWorldVerticesValid(true);
    o->UpdateTransform();
    o->FillBuffers(&out, nullptr, 0);
    EXPECT_EQ(out.position, (PVector3{3, 4, 6}));
}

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
    EXPECT_EQ(out[1].position, (PVector3{2, 5, 0}));
    EXPECT_EQ(o->GetWorldVertices()[1].diffuse, 0xFF102030u);
}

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
    root->CopyFrom(root);
    EXPECT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(root->GetBoxes().size(), 1u);
}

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
    root = nullptr;
    CollectDeletedObjects();
    EXPECT_FALSE(IsLiveObject(rootAddress));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_FALSE(child->IsActive()); // deactivated with its parent
    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "delete_object " + FormatObjectReference(rootAddress));
}

} // namespace
