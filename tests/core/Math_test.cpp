/*
 * Tests the math library's vectors, matrices, planes, quaternions and headings against values
 * worked out by hand. Matrices act on row vectors: a point is a row multiplied on the left, the
 * translation sits in the fourth row, and a product applies its left operand first. The camera
 * builders are left-handed and map view depth from 0 at the near plane to 1 at the far plane.
 * Degenerate inputs give identity or finite results rather than infinities. The helpers compare
 * within kTolerance (Near), treat q and -q as equal (SameRotation) and write a matrix row by row
 * (Rows).
 */
#include "core/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

// Readable failures for the value types.
static std::ostream& operator<<(std::ostream& out, PVector3 v)
{
    // Lets gtest print a PVector3 in failure messages and in SCOPED_TRACE.
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace
{
// The float used for a quarter turn in the rotation, heading and perspective cases.
constexpr float kHalfPi = 1.5707964f;
constexpr float kTolerance = 1e-5f;

::testing::AssertionResult Near(PVector3 actual, PVector3 expected, float tolerance = kTolerance)
{
    // Compares component by component within an absolute tolerance, and puts both vectors in the
    // failure message.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

::testing::AssertionResult Near(const PMatrix& actual, const PMatrix& expected, float tolerance = kTolerance)
{
    // Written as !(difference <= tolerance), so a NaN entry fails the comparison instead of
    // slipping through.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(actual.m[r][c] - expected.m[r][c]) <= tolerance))
                return ::testing::AssertionFailure() << "entry [" << r << "][" << c << "] is "
                                                     << actual.m[r][c] << ", expected " << expected.m[r][c];
    return ::testing::AssertionSuccess();
}

// q and -q are the same rotation.
::testing::AssertionResult SameRotation(const PQuaternion& a, const PQuaternion& b)
{
    // Flips b when the dot product is negative, since q and -q give the same rotation. Without the
    // flip, a correct result with the opposite sign would fail.
    const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    if (std::fabs(a.x - sign * b.x) <= kTolerance && std::fabs(a.y - sign * b.y) <= kTolerance &&
        std::fabs(a.z - sign * b.z) <= kTolerance && std::fabs(a.w - sign * b.w) <= kTolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") is not (" << b.x << ", " << b.y
           << ", " << b.z << ", " << b.w << ")";
}

PMatrix Rows(PVector4 r0, PVector4 r1, PVector4 r2, PVector4 r3)
{
    // Builds a matrix from four rows, so the expected values read the way they are laid out in
    // memory.
    return PMatrix{{{r0.x, r0.y, r0.z, r0.w},
                    {r1.x, r1.y, r1.z, r1.w},
                    {r2.x, r2.y, r2.z, r2.w},
                    {r3.x, r3.y, r3.z, r3.w}}};
}

TEST(MathVector, NormalizeScalesToUnitAndKeepsZero)
{
    // The 3-4-5 triangle: a length of 5 gives (0.6, 0, 0.8). A zero vector of each size stays zero
    // rather than becoming NaN.
    EXPECT_TRUE(Near(Normalize(PVector3{3, 0, 4}), {0.6f, 0, 0.8f}));
    EXPECT_EQ(Normalize(PVector3{}), PVector3{});
    EXPECT_EQ(Normalize(PVector2{}), PVector2{});
    EXPECT_EQ(Normalize(PVector4{}), PVector4{});
    // A length that underflows to zero must not divide into infinities.
    const PVector3 tiny = Normalize(PVector3{1e-30f, 0, 0});
    EXPECT_TRUE(std::isfinite(tiny.x));
}

TEST(MathVector, CrossIsLeftHandedFrameOfAxes)
{
    // Each pair of axes gives the third in cyclic order. The two-dimensional cross is the scalar
    // x1*y2 - y1*x2, here 1.
    EXPECT_EQ(Cross(PVector3{1, 0, 0}, PVector3{0, 1, 0}), (PVector3{0, 0, 1}));
    EXPECT_EQ(Cross(PVector3{0, 1, 0}, PVector3{0, 0, 1}), (PVector3{1, 0, 0}));
    EXPECT_EQ(Cross(PVector3{0, 0, 1}, PVector3{1, 0, 0}), (PVector3{0, 1, 0}));
    EXPECT_EQ(Cross(PVector2{1, 0}, PVector2{0, 1}), 1.0f);
}

TEST(MathVector, LerpMinimizeMaximize)
{
    // At t = 0.25: 0 + 2.5, 2 + 0.5 and -4 + 2 give (2.5, 2.5, -2). Minimize and maximize pick
    // each component separately.
    EXPECT_EQ(Vec3Lerp({0, 2, -4}, {10, 4, 4}, 0.25f), (PVector3{2.5f, 2.5f, -2}));
    EXPECT_EQ(Vec3Minimize({1, -5, 3}, {2, 0, -3}), (PVector3{1, -5, -3}));
    EXPECT_EQ(Vec3Maximize({1, -5, 3}, {2, 0, -3}), (PVector3{2, 0, 3}));
}

// Each rotation maps the listed point as its row-vector matrix says; the axis form agrees with it.
TEST(MathMatrix, RotationsMapKnownPoints)
{
    struct Case
    {
        const char* name;
        PMatrix matrix;
        PVector3 axis;
        PVector3 point;
        PVector3 expected;
    };
    // A quarter turn about X takes +Y to +Z when the point multiplies as a row vector. The axis
    // (0, 0, 5) must act like +Z. A turn of -pi/2 about X matches +pi/2 about -X.
    const Case cases[] = {
        {"X", MatrixRotationX(kHalfPi), {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"Y", MatrixRotationY(kHalfPi), {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {"Z", MatrixRotationZ(kHalfPi), {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {"Z unnormalised axis", MatrixRotationZ(kHalfPi), {0, 0, 5}, {0, 1, 0}, {-1, 0, 0}},
        {"X back", MatrixRotationX(-kHalfPi), {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Near(Vec3TransformCoord(c.point, c.matrix), c.expected));
        EXPECT_TRUE(Near(Vec3TransformCoord(c.point, MatrixRotationAxis(c.axis, kHalfPi)), c.expected));
    }
    // For the row-vector form, the first row of the Y rotation is (cos, 0, -sin).
    EXPECT_TRUE(Near(MatrixRotationY(0.3f), Rows({std::cos(0.3f), 0, -std::sin(0.3f), 0}, {0, 1, 0, 0},
                                                 {std::sin(0.3f), 0, std::cos(0.3f), 0}, {0, 0, 0, 1})));
    // A zero axis has no direction, and the rotation is the identity instead of NaN.
    EXPECT_EQ(MatrixRotationAxis({0, 0, 0}, 1.0f), MatrixIdentity());
    // A third of a turn about (1, 1, 1) cycles the axes, so +X goes to +Y.
    const PMatrix diagonal = MatrixRotationAxis({1, 1, 1}, 2.0943952f); // a third of a turn
    EXPECT_TRUE(Near(Vec3TransformCoord({1, 0, 0}, diagonal), {0, 1, 0}));
}

// Roll about Z comes first, then pitch about X, then yaw about Y; a wrong order sends the point elsewhere.
TEST(MathMatrix, YawPitchRollAppliesRollThenPitchThenYaw)
{
    struct Case
    {
        float yaw, pitch, roll;
        PVector3 point;
        PVector3 expected;
    };
    const Case cases[] = {
        {kHalfPi, kHalfPi, 0, {0, 1, 0}, {1, 0, 0}},       // pitch: (0,1,0)->(0,0,1); yaw: ->(1,0,0)
        {0, kHalfPi, kHalfPi, {1, 0, 0}, {0, 0, 1}},       // roll: (1,0,0)->(0,1,0); pitch: ->(0,0,1)
        {kHalfPi, 0, kHalfPi, {1, 0, 0}, {0, 1, 0}},       // roll: ->(0,1,0); yaw leaves it
        {kHalfPi, kHalfPi, kHalfPi, {1, 0, 0}, {1, 0, 0}}, // roll ->(0,1,0), pitch ->(0,0,1), yaw ->(1,0,0)
        {0.4f, 0, 0, {0, 0, 1}, {std::sin(0.4f), 0, std::cos(0.4f)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.yaw << " " << c.pitch << " " << c.roll);
        // The built matrix must equal Z(roll) * X(pitch) * Y(yaw), which under row vectors applies
        // roll first.
        const PMatrix m = MatrixRotationYawPitchRoll(c.yaw, c.pitch, c.roll);
        EXPECT_TRUE(Near(Vec3TransformCoord(c.point, m), c.expected));
        EXPECT_TRUE(Near(m, MatrixRotationZ(c.roll) * MatrixRotationX(c.pitch) * MatrixRotationY(c.yaw)));
    }
}

TEST(MathMatrix, ProductAppliesLeftOperandFirst)
{
    // Rotated, then moved: what a script's local transformation of position and angles builds.
    const PMatrix rotateThenMove = MatrixMultiply(MatrixRotationZ(kHalfPi), MatrixTranslation(1, 2, 3));
    EXPECT_TRUE(Near(Vec3TransformCoord({1, 0, 0}, rotateThenMove), {1, 3, 3}));
    const PMatrix moveThenRotate = MatrixTranslation(1, 2, 3) * MatrixRotationZ(kHalfPi);
    EXPECT_TRUE(Near(Vec3TransformCoord({1, 0, 0}, moveThenRotate), {-2, 2, 3}));
    // Translation sits in the fourth row and does not move directions.
    EXPECT_EQ(MatrixTranslation(1, 2, 3).m[3][2], 3.0f);
    // A normal transform skips the fourth row, so (0, 1, 0) only turns, to (-1, 0, 0).
    EXPECT_TRUE(Near(Vec3TransformNormal({0, 1, 0}, rotateThenMove), {-1, 0, 0}));
    // Transposing moves the translation's z from the fourth row into the fourth column.
    EXPECT_EQ(MatrixTranspose(rotateThenMove).m[2][3], 3.0f);
}

TEST(MathMatrix, Determinants)
{
    // The determinant of a scaling is the product 2 * 3 * 4 = 24. A rotation followed by a
    // translation keeps it at 1.
    EXPECT_FLOAT_EQ(MatrixDeterminant(MatrixScaling(2, 3, 4)), 24.0f);
    EXPECT_NEAR(MatrixDeterminant(MatrixRotationYawPitchRoll(0.3f, 1.1f, -2.0f) * MatrixTranslation(5, 6, 7)),
                1.0f, kTolerance);
    // A mirror in one axis turns the winding round.
    EXPECT_FLOAT_EQ(MatrixDeterminant3x3(MatrixScaling(-1, 1, 1) * MatrixTranslation(4, 4, 4)), -1.0f);
    // A half turn about X flips two axes at once and keeps the determinant at +1, unlike the
    // single mirror above.
    EXPECT_FLOAT_EQ(MatrixDeterminant3x3(MatrixRotationX(kPi)), 1.0f);
}

TEST(MathMatrix, InverseOfRotationAndTranslation)
{
    // The inverse of R * T is T^-1 * R^-1: first undo the move by (-3, 2, -5), then turn back by
    // -0.7.
    const PMatrix m = MatrixRotationY(0.7f) * MatrixTranslation(3, -2, 5);
    PMatrix inverse;
    float determinant = 0.0f;
    ASSERT_TRUE(MatrixInverse(m, inverse, &determinant));
    EXPECT_NEAR(determinant, 1.0f, kTolerance);
    EXPECT_TRUE(Near(inverse, MatrixTranslation(-3, 2, -5) * MatrixRotationY(-0.7f)));
    EXPECT_TRUE(Near(m * inverse, MatrixIdentity()));
    EXPECT_TRUE(Near(Vec3TransformCoord(Vec3TransformCoord({1, 2, 3}, m), inverse), {1, 2, 3}));

    // A full projection chain, as the frustum is rebuilt from: the inverse maps clip space back.
    const PMatrix viewProjection = MatrixLookAtLH({0, 0, 14.5f}, {0, 0, 0}, {0, -1, 0}) *
                                   MatrixPerspectiveFovLH(1.0995574f, 4.0f / 3.0f, 10.0f, 500.0f);
    // The view and projection chain must invert, so a world point mapped to clip space and back
    // returns within 1e-3.
    ASSERT_TRUE(MatrixInverse(viewProjection, inverse));
    const PVector3 world{2, -1, 0};
    EXPECT_TRUE(Near(Vec3TransformCoord(Vec3TransformCoord(world, viewProjection), inverse), world, 1e-3f));
}

TEST(MathMatrix, InverseOfADenseMatrix)
{
    // No zero entry to hide a wrong cofactor, and not symmetric, so a transposed result shows too.
    const PMatrix m = Rows({2, 1, 3, 1}, {1, 3, 1, 2}, {1, 1, 4, 1}, {3, 2, 2, 5});
    const PMatrix adjugate =
        Rows({39, -3, -28, -1}, {4, 20, -4, -8}, {-5, -3, 16, -1}, {-23, -5, 12, 13}); // inverse x 44
    PMatrix inverse;
    float determinant = 0.0f;
    ASSERT_TRUE(MatrixInverse(m, inverse, &determinant));
    EXPECT_FLOAT_EQ(determinant, 44.0f);
    EXPECT_FLOAT_EQ(MatrixDeterminant(m), 44.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(inverse.m[r][c] * 44.0f, adjugate.m[r][c], 1e-4f) << r << ", " << c;
    EXPECT_TRUE(Near(inverse * m, MatrixIdentity()));
}

TEST(MathMatrix, SingularMatrixHasNoInverse)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        PMatrix matrix;
    };
    // A default PMatrix is the identity, as the divide-by-w test relies on. One NaN entry is
    // placed in it.
    PMatrix withNan;
    withNan.m[1][2] = nan;
    const Case cases[] = {
        {"flattened axis", MatrixScaling(1, 0, 1)},
        {"zero matrix", Rows({}, {}, {}, {})},
        {"two equal rows", Rows({1, 2, 3, 0}, {1, 2, 3, 0}, {0, 0, 1, 0}, {0, 0, 0, 1})},
        {"inverse beyond float", MatrixScaling(1e-39f, 1, 1)},
        {"not a number", withNan},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The output starts as a scaling of 7, so the test can see that a failed inversion leaves
        // the identity there instead.
        PMatrix out = MatrixScaling(7, 7, 7);
        EXPECT_FALSE(MatrixInverse(c.matrix, out));
        EXPECT_EQ(out, MatrixIdentity());
    }
    float determinant = 5.0f;
    PMatrix out;
    EXPECT_FALSE(MatrixInverse(MatrixScaling(1, 0, 1), out, &determinant));
    // On failure the determinant output is written as 0, replacing the 5 it held.
    EXPECT_EQ(determinant, 0.0f);
    // Tiny but representable: still invertible.
    ASSERT_TRUE(MatrixInverse(MatrixScaling(1e-10f, 1e-10f, 1), out));
    EXPECT_FLOAT_EQ(out.m[0][0], 1e10f);
}

TEST(MathMatrix, LerpBlendsEveryEntry)
{
    const PMatrix a = MatrixTranslation(0, 0, 0);
    const PMatrix b = MatrixScaling(3, 3, 3) * MatrixTranslation(4, 8, 12);
    // Blends entry by entry: the diagonal halfway from 1 to 3 is 2, and the translation halfway
    // from 0 to (4, 8, 12) is (2, 4, 6).
    const PMatrix half = MatrixLerp(a, b, 0.5f);
    EXPECT_TRUE(Near(half, MatrixScaling(2, 2, 2) * MatrixTranslation(2, 4, 6)));
    EXPECT_EQ(MatrixLerp(a, b, 0.0f), a);
}

// The game camera: on +Z looking at the origin with up (0, -1, 0), so world +Y runs down the screen.
TEST(MathCamera, LookAtOfTheGameCamera)
{
    // With up (0, -1, 0) the view flips y and z, and the eye's distance of 14.5 lands in the
    // fourth row. The point (2, 3, 1) maps to (2, -3, 14.5 - 1).
    const PMatrix view = MatrixLookAtLH({0, 0, 14.5f}, {0, 0, 0}, {0, -1, 0});
    EXPECT_TRUE(Near(view, Rows({1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 14.5f, 1})));
    EXPECT_TRUE(Near(Vec3TransformCoord({0, 0, 0}, view), {0, 0, 14.5f}));
    EXPECT_TRUE(Near(Vec3TransformCoord({2, 3, 1}, view), {2, -3, 13.5f}));

    const PMatrix viewProjection = view * MatrixPerspectiveFovLH(1.0995574f, 4.0f / 3.0f, 10.0f, 500.0f);
    // Positive clip x for +X and negative clip y for +Y confirm the screen layout. A depth
    // strictly between 0 and 1 puts the origin inside the near and far range.
    const PVector3 right = Vec3TransformCoord({1, 0, 0}, viewProjection);
    const PVector3 below = Vec3TransformCoord({0, 1, 0}, viewProjection);
    EXPECT_GT(right.x, 0.0f); // +X to the right of the screen
    EXPECT_LT(below.y, 0.0f); // +Y down the screen (clip-space y grows upwards)
    EXPECT_GT(below.z, 0.0f);
    EXPECT_LT(below.z, 1.0f);
}

TEST(MathCamera, LookAtOfAnObliqueEye)
{
    // zaxis = (0, 0.6, 0.8), xaxis = up x zaxis normalised = (1, 0, 0), yaxis = zaxis x xaxis.
    const PVector3 eye{1, -3, -4};
    const PMatrix view = MatrixLookAtLH(eye, {1, 0, 0}, {0, 1, 0});
    const PVector3 x{1, 0, 0}, y{0, 0.8f, -0.6f}, z{0, 0.6f, 0.8f};
    EXPECT_TRUE(Near(view, Rows({x.x, y.x, z.x, 0}, {x.y, y.y, z.y, 0}, {x.z, y.z, z.z, 0},
                                {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1})));
    // The eye maps to the origin. The target is 5 away from the eye, since (0, 3, 4) has length 5,
    // so it sits at view depth 5.
    EXPECT_TRUE(Near(Vec3TransformCoord(eye, view), {0, 0, 0}));
    EXPECT_TRUE(Near(Vec3TransformCoord({1, 0, 0}, view), {0, 0, 5}));
    // An eye on its target has no direction: the matrix stays finite.
    const PMatrix degenerate = MatrixLookAtLH({1, 1, 1}, {1, 1, 1}, {0, -1, 0});
    for (const auto& row : degenerate.m)
        for (float value : row)
            EXPECT_TRUE(std::isfinite(value));
}

TEST(MathCamera, PerspectiveMapsNearToZeroAndFarToOne)
{
    // fovY pi/2: yScale = 1; aspect 2: xScale = 0.5; zn 1, zf 11: zf/(zf-zn) = 1.1.
    const PMatrix projection = MatrixPerspectiveFovLH(kHalfPi, 2.0f, 1.0f, 11.0f);
    // The projection puts 1 in the [2][3] entry, which copies view depth into w. Depth then maps
    // as (1.1 * z - 1.1) / z, giving 0 at z = 1 and 1 at z = 11.
    EXPECT_TRUE(Near(projection, Rows({0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1.1f, 1}, {0, 0, -1.1f, 0})));

    struct Case
    {
        PVector3 viewPoint;
        PVector3 expected;
    };
    // For (2, 1, 2): x is 0.5 * 2 / 2 = 0.5, y is 1 / 2 = 0.5, and z is (2.2 - 1.1) / 2 = 0.55.
    // For (-22, 11, 11) the values are -11/11, 11/11 and (12.1 - 1.1)/11, which is the corner (-1,
    // 1, 1).
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 0}},
        {{0, 0, 11}, {0, 0, 1}},
        {{2, 1, 2}, {0.5f, 0.5f, 0.55f}},
        {{-22, 11, 11}, {-1, 1, 1}}, // a far corner of the frustum
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.viewPoint);
        EXPECT_TRUE(Near(Vec3TransformCoord(c.viewPoint, projection), c.expected));
    }
    // Vec3Transform keeps w undivided, and w equals the view depth of 2.
    const PVector4 clip = Vec3Transform({2, 1, 2}, projection);
    EXPECT_FLOAT_EQ(clip.w, 2.0f);

    const PMatrix level = MatrixPerspectiveFovLH(1.0995574f, 4.0f / 3.0f, 10.0f, 500.0f);
    // The level's own projection maps its near plane at 10 to depth 0 and its far plane at 500 to
    // depth 1.
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 10}, level).z, 0.0f, kTolerance);
    EXPECT_NEAR(Vec3TransformCoord({0, 0, 500}, level).z, 1.0f, kTolerance);
}

TEST(MathCamera, OrthoMapsCornersToClipBox)
{
    // A screen-sized box with y growing downwards, as the interface draws in pixels.
    const PMatrix ortho = MatrixOrthoOffCenterLH(0, 640, 480, 0, 0, 1);
    EXPECT_TRUE(
        Near(ortho, Rows({2.0f / 640, 0, 0, 0}, {0, -2.0f / 480, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1})));
    struct Case
    {
        PVector3 point;
        PVector3 expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {-1, 1, 0}},
        {{640, 480, 1}, {1, -1, 1}},
        {{640, 0, 0.5f}, {1, 1, 0.5f}},
        {{320, 240, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.point);
        EXPECT_TRUE(Near(Vec3TransformCoord(c.point, ortho), c.expected));
    }
    // The box from -2 to 6, -1 to 3 and 2 to 10 maps its near corner to (-1, -1, 0) and its far
    // corner to (1, 1, 1).
    const PMatrix offCentre = MatrixOrthoOffCenterLH(-2, 6, -1, 3, 2, 10);
    EXPECT_TRUE(Near(Vec3TransformCoord({-2, -1, 2}, offCentre), {-1, -1, 0}));
    EXPECT_TRUE(Near(Vec3TransformCoord({6, 3, 10}, offCentre), {1, 1, 1}));
    // A centred box of width 8 and height 4 is the off-centre box from -4 to 4 and -2 to 2.
    EXPECT_TRUE(Near(MatrixOrthoLH(8, 4, 1, 5), MatrixOrthoOffCenterLH(-4, 4, -2, 2, 1, 5)));
}

TEST(MathCamera, EmptyVolumeGivesIdentity)
{
    // A zero aspect, a near plane equal to the far plane, a zero field of view and a NaN aspect
    // each describe no volume, and each returns the identity.
    EXPECT_EQ(MatrixPerspectiveFovLH(1.0f, 0.0f, 1.0f, 10.0f), MatrixIdentity());
    EXPECT_EQ(MatrixPerspectiveFovLH(1.0f, 1.5f, 10.0f, 10.0f), MatrixIdentity());
    EXPECT_EQ(MatrixPerspectiveFovLH(0.0f, 1.5f, 1.0f, 10.0f), MatrixIdentity());
    EXPECT_EQ(MatrixPerspectiveFovLH(1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 10.0f),
              MatrixIdentity());
    // A zero width or a zero height gives the identity in both orthographic builders.
    EXPECT_EQ(MatrixOrthoOffCenterLH(5, 5, 0, 1, 0, 1), MatrixIdentity());
    EXPECT_EQ(MatrixOrthoLH(8, 0, 0, 1), MatrixIdentity());
}

TEST(MathMatrix, TransformCoordDividesByW)
{
    // Starting from the identity default, setting m[3][3] to 2 makes w = 2, so (2, 4, 6) divides
    // to (1, 2, 3).
    PMatrix m;
    m.m[3][3] = 2.0f;
    EXPECT_TRUE(Near(Vec3TransformCoord({2, 4, 6}, m), {1, 2, 3}));
    // w = 0 (a point on the eye plane): the undivided coordinates instead of infinities.
    m.m[3][3] = 0.0f;
    EXPECT_TRUE(Near(Vec3TransformCoord({2, 4, 6}, m), {2, 4, 6}));
    // A direction with w = 0 ignores the translation row, so (1, 2, 3) comes out unchanged.
    const PVector4 v = Vec4Transform({1, 2, 3, 0}, MatrixTranslation(10, 10, 10));
    EXPECT_TRUE(Near(PVector3{v.x, v.y, v.z}, {1, 2, 3}));
}

// Twelve floats column by column over the first three columns; the translation is x4, x8, x12.
TEST(MathMatrix, FileColumnOrder)
{
    const float values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const PMatrix m = MatrixFromFileColumns(values);
    // The file's values run down the first three columns four at a time, so column 0 holds 1 to 4.
    // The last value of each column lands in the fourth row as the translation (4, 8, 12).
    EXPECT_EQ(m, Rows({1, 5, 9, 0}, {2, 6, 10, 0}, {3, 7, 11, 0}, {4, 8, 12, 1}));
    EXPECT_EQ(Vec3TransformCoord({0, 0, 0}, m), (PVector3{4, 8, 12}));

    float back[12] = {};
    // Writing back must give the same twelve values in the same order.
    MatrixToFileColumns(m, back);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(back[i], values[i]) << i;

    // The fourth column is always (0, 0, 0, 1), whatever the matrix held there.
    PMatrix projective = m;
    // The 9 in the fourth column is not among the twelve values written, so reading them back
    // gives the original matrix.
    projective.m[0][3] = 9.0f;
    MatrixToFileColumns(projective, back);
    EXPECT_EQ(MatrixFromFileColumns(back), m);
}

TEST(MathPlane, PlanesThroughPoints)
{
    // Three points on z = 2 wound this way give the normal (0, 0, 1) and d = -2. The point (5, 5,
    // 7) is 7 - 2 = 5 from the plane, while PlaneDotNormal leaves out d and gives 7.
    const PPlane p = PlaneFromPoints({0, 0, 2}, {1, 0, 2}, {0, 1, 2});
    EXPECT_FLOAT_EQ(p.c, 1.0f);
    EXPECT_FLOAT_EQ(p.d, -2.0f);
    EXPECT_FLOAT_EQ(PlaneDotCoord(p, {5, 5, 7}), 5.0f);
    EXPECT_FLOAT_EQ(PlaneDotNormal(p, {5, 5, 7}), 7.0f);
    // Reversed winding turns the normal round.
    EXPECT_FLOAT_EQ(PlaneFromPoints({0, 0, 2}, {0, 1, 2}, {1, 0, 2}).c, -1.0f);

    // The normal (0, 2, 0) through (1, 2, 3) gives d = -(2 * 2) = -4. Normalising divides every
    // term by 2, giving b = 1 and d = -2.
    const PPlane fromNormal = PlaneFromPointNormal({1, 2, 3}, {0, 2, 0});
    EXPECT_FLOAT_EQ(fromNormal.d, -4.0f);
    const PPlane unit = PlaneNormalize(fromNormal);
    EXPECT_FLOAT_EQ(unit.b, 1.0f);
    EXPECT_FLOAT_EQ(unit.d, -2.0f);

    // Collinear points span no plane, so the result is all zeros. Normalising a zero normal also
    // zeroes d rather than dividing by zero.
    const PPlane collinear = PlaneFromPoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
    EXPECT_EQ(collinear.a, 0.0f);
    EXPECT_EQ(collinear.d, 0.0f);
    const PPlane zero = PlaneNormalize(PPlane{0, 0, 0, 3});
    EXPECT_EQ(zero.d, 0.0f);
}

// Rotations through the quaternion and back, including half turns, which take the trace <= 0 paths.
TEST(MathQuaternion, MatrixRoundTrip)
{
    struct Case
    {
        PVector3 axis;
        float angle;
    };
    // The three exact half turns about the axes, and the cases near a half turn, reach the trace
    // <= 0 branches of QuaternionRotationMatrix. The smaller angles go through the ordinary
    // branch.
    const Case cases[] = {
        {{0, 0, 1}, 0.0f}, {{1, 0, 0}, 0.5f},     {{0, 1, 0}, -1.2f},
        {{1, 2, 3}, 2.5f}, {{1, 0, 0}, kPi},      {{0, 1, 0}, kPi},
        {{0, 0, 1}, kPi},  {{1, -1, 0.2f}, 3.1f}, {{0.1f, 0.2f, -1}, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.axis << " " << c.angle);
        const PQuaternion q = QuaternionRotationAxis(c.axis, c.angle);
        const PMatrix m = MatrixRotationQuaternion(q);
        EXPECT_TRUE(Near(m, MatrixRotationAxis(c.axis, c.angle)));
        EXPECT_TRUE(SameRotation(QuaternionRotationMatrix(m), q));
    }
    // The unit quaternion (1, 0, 0, 0) is the half turn about X that turns loaded objects over.
    EXPECT_TRUE(Near(MatrixRotationQuaternion({1, 0, 0, 0}), MatrixScaling(1, -1, -1)));
    // A rotation with a translation: the translation is ignored.
    EXPECT_TRUE(SameRotation(QuaternionRotationMatrix(MatrixRotationZ(1.0f) * MatrixTranslation(4, 5, 6)),
                             QuaternionRotationAxis({0, 0, 1}, 1.0f)));
}

TEST(MathQuaternion, MultiplyAppliesLeftOperandFirst)
{
    const PQuaternion a = QuaternionRotationAxis({1, 2, 3}, 0.8f);
    const PQuaternion b = QuaternionRotationAxis({-2, 1, 0.5f}, -1.9f);
    // The product's matrix must equal matrix(a) * matrix(b), so under row vectors the quaternion
    // product also applies a first.
    EXPECT_TRUE(Near(MatrixRotationQuaternion(QuaternionMultiply(a, b)),
                     MatrixRotationQuaternion(a) * MatrixRotationQuaternion(b)));
    // (0, 0, 3, 4) has length 5, so z becomes 0.6. The zero quaternion stays zero, and a zero axis
    // gives the identity rotation.
    const PQuaternion n = QuaternionNormalize({0, 0, 3, 4});
    EXPECT_FLOAT_EQ(n.z, 0.6f);
    EXPECT_FLOAT_EQ(QuaternionNormalize({0, 0, 0, 0}).w, 0.0f);
    EXPECT_TRUE(SameRotation(QuaternionRotationAxis({0, 0, 0}, 1.0f), QuaternionIdentity()));
}

TEST(MathQuaternion, SlerpEndpointsMidpointAndShortArc)
{
    const PQuaternion from = QuaternionIdentity();
    const PQuaternion to = QuaternionRotationAxis({0, 0, 1}, kHalfPi);
    // The endpoints return the inputs, and t = 0.5 of a quarter turn about Z is an eighth of a
    // turn.
    EXPECT_TRUE(SameRotation(QuaternionSlerp(from, to, 0.0f), from));
    EXPECT_TRUE(SameRotation(QuaternionSlerp(from, to, 1.0f), to));
    EXPECT_TRUE(
        SameRotation(QuaternionSlerp(from, to, 0.5f), QuaternionRotationAxis({0, 0, 1}, kHalfPi / 2)));

    // -to is the same rotation: the blend must still go the short way, through 22.5 degrees.
    const PQuaternion negated{-to.x, -to.y, -to.z, -to.w};
    // A quarter of the way from the identity toward -to must be pi/8 (22.5 degrees), not a quarter
    // of the long way round.
    EXPECT_TRUE(
        SameRotation(QuaternionSlerp(from, negated, 0.25f), QuaternionRotationAxis({0, 0, 1}, kPi / 8)));

    // Nearly equal rotations: no division by a vanishing sine.
    const PQuaternion close = QuaternionRotationAxis({0, 0, 1}, 1e-4f);
    // Two rotations 1e-4 radians apart have an angle whose sine is nearly zero. Their midpoint
    // must still be finite and equal to a turn of 5e-5.
    const PQuaternion mid = QuaternionSlerp(from, close, 0.5f);
    EXPECT_TRUE(std::isfinite(mid.w));
    EXPECT_TRUE(SameRotation(mid, QuaternionRotationAxis({0, 0, 1}, 5e-5f)));
}

TEST(MathHeading, DirectionAndHeadingAgree)
{
    struct Case
    {
        float heading;
        PVector3 direction;
    };
    // A heading h points along (sin h, -cos h, 0): heading 0 faces -Y, and a quarter turn faces
    // +X.
    const Case cases[] = {
        {0.0f, {0, -1, 0}},
        {kHalfPi, {1, 0, 0}},
        {kPi, {0, 1, 0}},
        {kPi + kHalfPi, {-1, 0, 0}},
        {-1.0f, {std::sin(-1.0f), -std::cos(-1.0f), 0}},
        {0.6f, {std::sin(0.6f), -std::cos(0.6f), 0}},
        {2.5f, {std::sin(2.5f), -std::cos(2.5f), 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.heading);
        EXPECT_TRUE(Near(HeadingDirection(c.heading), c.direction));
        // An object's forward (0, -1, 0) turned by the rotation about Z of its heading.
        EXPECT_TRUE(Near(Vec3TransformNormal({0, -1, 0}, MatrixRotationZ(c.heading)), c.direction));
        // HeadingOfUnitDirection must recover each heading from its direction within 1e-3,
        // including the negative heading -1.0.
        EXPECT_NEAR(HeadingOfUnitDirection(c.direction.x, c.direction.y), c.heading, 1e-3f);
    }
    // A unit vector a rounding step too long still has a heading.
    EXPECT_FLOAT_EQ(HeadingOfUnitDirection(1.0000001f, 0.0f), kHalfPi);
    EXPECT_FLOAT_EQ(HeadingOfUnitDirection(-1.0000001f, 0.0f), kPi + kHalfPi);
}
} // namespace
