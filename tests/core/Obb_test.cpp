// Bounding boxes and the world data of oriented boxes.

#include "core/BoundingBox.h"
#include "core/Obb.h"

#include <gtest/gtest.h>

namespace
{
// Destroying every object after each test keeps the CPObb instances made in one test from carrying
// over into the next.
class ObbTest : public ::testing::Test
{
protected:
    void TearDown() override { DestroyAllObjects(false); }
};

TEST(BoundingBox, EmptyBoxTakesTheFirstUnionAndRecomputesCentreAndHalfExtent)
{
    // A default box is empty, so the first Union copies the other box instead of merging with it.
    // Centre (2, 4, 3) and half extent (1, 2, 0) come from ((1+3)/2, (2+6)/2, (3+3)/2) and
    // ((3-1)/2, (6-2)/2, 0).
    PBoundingBox box;
    EXPECT_TRUE(box.IsEmpty());
    box.Union(PBoundingBox::FromMinMax({1, 2, 3}, {3, 6, 3}));
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.min, (PVector3{1, 2, 3}));
    EXPECT_EQ(box.center, (PVector3{2, 4, 3}));
    EXPECT_EQ(box.halfExtent, (PVector3{1, 2, 0}));

    box.Union(PBoundingBox::FromMinMax({-1, 5, 3}, {0, 7, 9}));
    EXPECT_EQ(box.min, (PVector3{-1, 2, 3}));
    EXPECT_EQ(box.max, (PVector3{3, 7, 9}));
    // After the second union the bounds are (-1, 2, 3) to (3, 7, 9), so the centre is ((-1+3)/2,
    // (2+7)/2, (3+9)/2) = (1, 4.5, 6).
    EXPECT_EQ(box.center, (PVector3{1, 4.5f, 6}));

    box.Union(PBoundingBox()); // an empty box adds nothing
    EXPECT_EQ(box.max, (PVector3{3, 7, 9}));
}

TEST(BoundingBox, EmptyBoxHasANegativeHalfExtent)
{
    PBoundingBox box;
    PBoundingBox recomputed = box;
    // Recompute on an empty box reproduces the stored centre and half extent, so emptiness
    // survives a recompute and shows as a negative half extent.
    recomputed.Recompute();
    EXPECT_EQ(recomputed.center, box.center);
    EXPECT_EQ(recomputed.halfExtent, box.halfExtent);
    EXPECT_LT(box.halfExtent.x, 0.0f);
}

TEST_F(ObbTest, CornersPlanesAndExtentFollowTheTransform)
{
    RefPtr<CPObb> obb = MakeRef<CPObb>(PVector3{1, 0, 0}, PVector3{1, 2, 3});
    EXPECT_EQ(obb->GetClassName(), "CPObb");
    // The world minimum is centre minus half extent, (1-1, 0-2, 0-3). Corner 6 is centre plus half
    // extent, with w = 1.
    EXPECT_EQ(obb->GetWorldMin(), (PVector3{0, -2, -3})); // computed at construction
    EXPECT_EQ(obb->GetCorner(6), (PVector4{2, 2, 3, 1}));

    // A quarter turn about Z ((1, 0, 0) -> (0, 1, 0)), then a move by (10, 0, 0).
    obb->SetTransform(MatrixRotationZ(kPi / 2) * MatrixTranslation(10, 0, 0));
    // UpdateWorld must run after SetTransform for the world data to change. The local x range [0,
    // 2] and y range [-2, 2] turn into x [-2, 2] and y [0, 2], and the move by 10 then gives x [8,
    // 12].
    obb->UpdateWorld();
    const PVector3 lo = obb->GetWorldMin(), hi = obb->GetWorldMax();
    EXPECT_NEAR(lo.x, 8.0f, 1e-5f);
    EXPECT_NEAR(hi.x, 12.0f, 1e-5f);
    EXPECT_NEAR(lo.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hi.y, 2.0f, 1e-5f);
    EXPECT_NEAR(hi.z, 3.0f, 1e-5f);
    EXPECT_EQ(obb->GetWorldBox().min, lo);

    // Every plane faces into the box: the centre is on the positive side, a corner on each plane.
    const PVector3 centre{10, 1, 0};
    for (int i = 0; i < 6; ++i)
    {
        const PPlane& plane = obb->GetPlane(i);
        EXPECT_GT(PlaneDotCoord(plane, centre), 0.0f) << "plane " << i;
        // Corners 0 to 4 are checked against planes of the same index and corner 7 against plane
        // 5, each corner chosen to lie on its plane.
        const PVector4 c = obb->GetCorner(i == 5 ? 7 : i);
        EXPECT_NEAR(PlaneDotCoord(plane, {c.x, c.y, c.z}), 0.0f, 1e-3f) << "plane " << i;
    }
    // The point with z = -4 sits below the box's lowest z of -3, so it falls on the negative,
    // outside side of plane 0.
    EXPECT_LT(PlaneDotCoord(obb->GetPlane(0), {10, 1, -4}), 0.0f);
}

TEST_F(ObbTest, FlatBoxesGetAMinimumThickness)
{
    // Both the zero half extent on y and the negative one on z are raised to kMinObbHalfExtent.
    // The world maximum y of 0.001 therefore reflects that minimum with the centre at 0.
    RefPtr<CPObb> obb = MakeRef<CPObb>(PVector3{0, 0, 0}, PVector3{1, 0, -2});
    EXPECT_EQ(obb->GetHalfExtent(), (PVector3{1, CPObb::kMinObbHalfExtent, CPObb::kMinObbHalfExtent}));
    EXPECT_FLOAT_EQ(obb->GetWorldMax().y, 0.001f);
}

TEST(ObbGeometry, PlaneHitDistance)
{
    // The plane is -x + 1 = 0. A ray whose direction does not point against the normal gets -1.
    // Otherwise the result is the signed distance along the ray, which is negative when the hit
    // lies behind the origin: from x = 3 moving +x, x = 1 is 2 back.
    const PPlane facingMinusX{-1, 0, 0, 1}; // x = 1, normal towards -x
    const struct
    {
        PVector3 origin, direction;
        float distance;
    } cases[] = {
        {{-2, 0, 0}, {1, 0, 0}, 3.0f},   // runs against the normal
        {{-2, 0, 0}, {-1, 0, 0}, -1.0f}, // runs along it
        {{-2, 0, 0}, {0, 1, 0}, -1.0f},  // parallel
        {{3, 0, 0}, {1, 0, 0}, -2.0f},   // behind the origin: a negative distance
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(PlaneHitDistance(c.origin, c.direction, facingMinusX), c.distance)
            << c.origin.x << " " << c.direction.x << " " << c.direction.y;
}

TEST(ObbGeometry, PointInTriangleInEachProjection)
{
    // Each triangle lies in an axis plane, so the test only passes if the projection drops the
    // right axis for that plane. Degenerate or NaN input must report outside.
    const PVector3 a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0}; // in the plane z = 0: projected to (x, y)
    const PVector3 d{0, 0, 0}, e{4, 0, 0}, f{0, 0, 4}; // y = 0: (x, z)
    const PVector3 g{0, 0, 0}, h{0, 4, 0}, k{0, 0, 4}; // x = 0: (y, z)
    const struct
    {
        const char* what;
        PVector3 p, a, b, c;
        bool inside;
    } cases[] = {
        {"xy inside", {1, 1, 0}, a, b, c, true},
        {"xy outside beyond the slope", {3, 3, 0}, a, b, c, false},
        {"xy outside left", {-1, 1, 0}, a, b, c, false},
        {"xz inside", {1, 0, 1}, d, e, f, true},
        {"xz outside", {1, 0, -1}, d, e, f, false},
        {"yz inside", {0, 1, 1}, g, h, k, true},
        {"yz outside", {0, 5, 1}, g, h, k, false},
        {"degenerate", {0, 0, 0}, a, a, a, false},
        {"not a number", {1, 1, 0}, {NAN, 0, 0}, b, c, false},
    };
    for (const auto& t : cases)
        EXPECT_EQ(PointInTriangle(t.p, t.a, t.b, t.c), t.inside) << t.what;
}
} // namespace
