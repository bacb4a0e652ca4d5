// Collision: the bounding box's segment and point tests, the oriented box's segment and point tests, and the
// render object's tests that combine them over a subtree.

#include "core/BoundingBox.h"
#include "core/Obb.h"
#include "core/SegmentQuery.h"
#include "scene/RenderObject.h"

#include <gtest/gtest.h>

namespace
{
class CollisionTest : public ::testing::Test
{
protected:
    void TearDown() override { DestroyAllObjects(false); }
};

// An object with one box of half-extent `half` at its origin, moved to `at`.
RefPtr<CPRenderObject> BoxObject(const std::string& name, PVector3 at, PVector3 half = {1, 1, 1})
{
    RefPtr<CPRenderObject> object = MakeRef<CPRenderObject>(name);
    object->AddBox(MakeRef<CPObb>(PVector3{0, 0, 0}, half));
    object->SetParentMatrix(MatrixTranslation(at.x, at.y, at.z));
    object->UpdateTransform();
    return object;
}

PSegmentQuery Query(PVector3 origin, PVector3 direction, float length)
{
    PSegmentQuery query;
    query.origin = origin;
    query.direction = Normalize(direction);
    query.length = length;
    return query;
}

TEST(BoundingBoxSegment, SeparatingAxesDecideOverlap)
{
    const PBoundingBox box = PBoundingBox::FromMinMax({-1, -1, -1}, {1, 1, 1});
    const struct
    {
        PVector3 origin, direction;
        float length;
        bool overlaps;
        const char* what;
    } cases[] = {
        {{-10, 0, 0}, {1, 0, 0}, 20, true, "through the middle"},
        {{-10, 0, 0}, {1, 0, 0}, 9, true, "ends exactly on the face (touching counts)"},
        {{-10, 0, 0}, {1, 0, 0}, 8.9f, false, "stops short"},
        {{-10, 0, 0}, {-1, 0, 0}, 20, false, "points away"},
        {{-10, 1.5f, 0}, {1, 0, 0}, 20, false, "passes above"},
        {{-3, -3, 0}, Normalize(PVector3{1, 1, 0}), 10, true, "diagonal through"},
        // The box axes alone let this pass: only the cross axis with the direction separates it.
        {{-3, 0.5f, 0}, Normalize(PVector3{1, 1, 0}), 10, false, "diagonal past a corner"},
        {{0, 0, 0}, {0, 0, 1}, 0, true, "a point inside"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(box.SegmentOverlaps(c.origin, c.direction, c.length), c.overlaps) << c.what;
    EXPECT_FALSE(PBoundingBox().SegmentOverlaps({0, 0, 0}, {1, 0, 0}, 1e30f)) << "the empty box";
}

TEST(BoundingBoxPoint, InsideIsStrict)
{
    const PBoundingBox box = PBoundingBox::FromMinMax({-1, -1, -1}, {1, 1, 1});
    EXPECT_TRUE(box.ContainsPoint({0.99f, -0.99f, 0}));
    EXPECT_FALSE(box.ContainsPoint({1, 0, 0}));
    EXPECT_FALSE(box.ContainsPoint({0, 0, -1}));
    EXPECT_FALSE(PBoundingBox().ContainsPoint({0, 0, 0}));
}

TEST_F(CollisionTest, ObbSegmentRegistersWhereItLeavesTheBox)
{
    const RefPtr<CPObb> box = MakeRef<CPObb>(PVector3{0, 0, 0}, PVector3{1, 1, 1});
    const struct
    {
        PVector3 origin, direction;
        float length;
        bool hit;
        float after; // the length afterwards
        const char* what;
    } cases[] = {
        // Entering through the -X face is not counted; the +X face is where it leaves, at t = 11.
        {{-10, 0, 0}, {1, 0, 0}, 20, true, 11, "through"},
        {{-10, 0, 0}, {1, 0, 0}, 10, false, 10, "ends inside"},
        {{0, 0, 0}, {1, 0, 0}, 5, true, 0, "starts inside: at once"},
        {{-10, 0, 0}, {1, 0, 0}, 11, false, 11, "leaves exactly at its end (t < length is needed)"},
        {{-10, 3, 0}, {1, 0, 0}, 20, false, 20, "misses"},
        {{0, 10, 0.5f}, {0, -1, 0}, 30, true, 11, "down through, off the centre line"},
    };
    for (const auto& c : cases)
    {
        float length = c.length;
        PPlane plane{9, 9, 9, 9};
        EXPECT_EQ(box->IntersectSegment(c.origin, Normalize(c.direction), length, plane), c.hit) << c.what;
        EXPECT_FLOAT_EQ(length, c.after) << c.what;
    }

    // The plane of the +X face: normal into the box (-X), not normalised.
    float length = 20;
    PPlane plane;
    ASSERT_TRUE(box->IntersectSegment({-10, 0, 0}, {1, 0, 0}, length, plane));
    EXPECT_LT(plane.a, 0.0f);
    EXPECT_FLOAT_EQ(plane.b, 0.0f);
    EXPECT_FLOAT_EQ(PlaneDotCoord(plane, {1, 0.3f, -0.2f}), 0.0f);
    EXPECT_NE(plane.a, -1.0f) << "the face normal is the cross product of two edges, not a unit vector";
    EXPECT_TRUE(box->ContainsPoint({1, 0, 0})) << "a point on a face is inside";
    EXPECT_FALSE(box->ContainsPoint({1.001f, 0, 0}));
}

TEST_F(CollisionTest, ObbSegmentFollowsTheTransformAndTheMinimumThickness)
{
    // A flat box (no thickness in Z) behaves as one 0.001 thick.
    const RefPtr<CPObb> flat = MakeRef<CPObb>(PVector3{0, 0, 0}, PVector3{1, 1, 0});
    float length = 10;
    PPlane plane;
    EXPECT_TRUE(flat->IntersectSegment({0, 0, -5}, {0, 0, 1}, length, plane));
    EXPECT_NEAR(length, 5.001f, 1e-4f);

    // Turned a quarter about Z and moved to x = 10: long in Y now.
    const RefPtr<CPObb> turned = MakeRef<CPObb>(PVector3{0, 0, 0}, PVector3{3, 1, 1});
    turned->SetTransform(MatrixRotationZ(kPi / 2) * MatrixTranslation(10, 0, 0));
    turned->UpdateWorld();
    length = 20;
    EXPECT_TRUE(turned->IntersectSegment({10, -10, 0}, {0, 1, 0}, length, plane));
    EXPECT_NEAR(length, 13.0f, 1e-4f);
    EXPECT_TRUE(turned->ContainsPoint({10.9f, 2.9f, 0}));
    EXPECT_FALSE(turned->ContainsPoint({11.1f, 0, 0}));
}

TEST_F(CollisionTest, ObjectRecordsTheNearestHitAndItsScriptOwner)
{
    // ship > (turret, far) ; ship's script marks it as the owner of its parts.
    RefPtr<CPRenderObject> ship = BoxObject("ship", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    RefPtr<CPRenderObject> near = MakeRef<CPRenderObject>("near");
    near->AddBox(MakeRef<CPObb>(PVector3{0, -3, 0}, PVector3{0.5f, 0.5f, 0.5f}));
    RefPtr<CPRenderObject> far = MakeRef<CPRenderObject>("far");
    far->AddBox(MakeRef<CPObb>(PVector3{0, -6, 0}, PVector3{0.5f, 0.5f, 0.5f}));
    ship->AddChild(far);
    ship->AddChild(near);
    ship->SetScript(reinterpret_cast<CPLuaScript*>(ship.Get())); // never run: only its presence counts
    ship->UpdateTransform();

    // Down the column from y = 10: the segment leaves the ship's box at y = -0.5 first; the children's boxes
    // further down are farther and not recorded.
    PSegmentQuery query = Query({0, 10, 0}, {0, -1, 0}, 30);
    EXPECT_TRUE(ship->HitBySegment(query));
    EXPECT_EQ(query.hitPart.Get(), ship.Get());
    EXPECT_EQ(query.hitObject.Get(), ship.Get());
    EXPECT_FLOAT_EQ(query.length, 10.5f);

    // From between: the ship is behind the origin. "far" (tested first, left at y = -6.5) is recorded, then
    // replaced by "near", left nearer at y = -3.5.
    query = Query({0, -1.5f, 0}, {0, -1, 0}, 30);
    EXPECT_TRUE(ship->HitBySegment(query));
    EXPECT_EQ(query.hitPart.Get(), near.Get());
    EXPECT_EQ(query.hitObject.Get(), ship.Get()) << "the nearest ancestor with a script";
    EXPECT_FLOAT_EQ(query.length, 2.0f);
    ship->SetScript(nullptr);
}

TEST_F(CollisionTest, CollisionOffAndParentBoundsShieldTheSubtree)
{
    RefPtr<CPRenderObject> parent = BoxObject("parent", {0, 0, 0});
    RefPtr<CPRenderObject> child = BoxObject("child", {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    parent->AddChild(child);
    parent->UpdateTransform();
    PSegmentQuery query = Query({0, 0, -5}, {0, 0, 1}, 10);
    EXPECT_TRUE(parent->HitBySegment(query));

    parent->SetCollision(false);
    query = Query({0, 0.2f, -5}, {0, 0, 1}, 10);
    EXPECT_FALSE(parent->HitBySegment(query));
    EXPECT_FALSE(query.hitPart);
    EXPECT_FLOAT_EQ(query.length, 10.0f);
    EXPECT_FALSE(parent->ContainsPoint({0, 0, 0}));
    EXPECT_TRUE(child->ContainsPoint({0, 0, 0}));
}

TEST_F(CollisionTest, ChildOutsideItsParentsBoundsIsHiddenFromSegmentsThatMissThem)
{
    // The child is moved after the parent's bounds were computed: the bounds no longer enclose it.
    RefPtr<CPRenderObject> parent = BoxObject("parent", {0, 0, 0});
    RefPtr<CPRenderObject> child = MakeRef<CPRenderObject>("child");
    child->AddBox(MakeRef<CPObb>(PVector3{0, 0, 0}, PVector3{0.5f, 0.5f, 0.5f}));
    parent->AddChild(child);
    parent->UpdateTransform();
    child->SetParentMatrix(MatrixTranslation(5, 0, 0));
    child->UpdateTransform();

    PSegmentQuery query = Query({5, 0, -5}, {0, 0, 1}, 10);
    EXPECT_FALSE(parent->HitBySegment(query));
    EXPECT_TRUE(child->HitBySegment(query));
}

TEST_F(CollisionTest, ObjectContainsPointStrictlyInsideItsBounds)
{
    RefPtr<CPRenderObject> object = BoxObject("box", {2, 0, 0});
    EXPECT_TRUE(object->ContainsPoint({2.5f, 0.5f, 0}));
    EXPECT_FALSE(object->ContainsPoint({3, 0, 0})) << "on the bounds: outside, though the box holds it";
    EXPECT_FALSE(object->ContainsPoint({0, 0, 0}));
    EXPECT_FALSE(MakeRef<CPRenderObject>("nothing")->ContainsPoint({0, 0, 0}));
}
} // namespace
