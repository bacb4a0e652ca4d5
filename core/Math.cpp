/*
 * Implements the vector, matrix, plane, quaternion and heading functions whose bodies are not
 * inline in the header. Every constructed matrix is laid out row by row for row vectors through
 * MakeMatrix. The determinant and the inverse share PMinors, which evaluates twelve 2x2 minors
 * once in double. The projection builders reject degenerate volumes first, then pass the result
 * through FiniteOrIdentity so that an overflowing division also ends in the identity. No function
 * keeps state between calls.
 */
#include "core/Math.h"

#include "core/Numbers.h" // Required for: ToFloat

#include <algorithm> // Required for: std::min, std::max, std::clamp

namespace
{
// Projections of an empty or non-finite volume fall back to the identity rather than infinities.
PMatrix FiniteOrIdentity(const PMatrix& m)
{
    return IsFinite(m) ? m : PMatrix{};
}

// Arguments run row by row: mNM is row N, column M, so the last four are the translation row.
PMatrix MakeMatrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                   float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
{
    return PMatrix{{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}};
}

// The twelve 2x2 minors of the top two and the bottom two rows; the determinant and the adjugate are
// sums of their products. Kept in double so that large translations don't eat the precision of small
// rotations.
struct PMinors
{
    // The input widened to double, so every minor and cofactor product is formed in double.
    double a[4][4];
    // b[0..5] are the minors of rows 0 and 1 for the column pairs 01, 02, 03, 12, 13, 23; b[6..11]
    // are the same pairs for rows 2 and 3.
    double b[12];
    double determinant;

    explicit PMinors(const PMatrix& m)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                a[r][c] = m.m[r][c];
        b[0] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
        b[1] = a[0][0] * a[1][2] - a[0][2] * a[1][0];
        b[2] = a[0][0] * a[1][3] - a[0][3] * a[1][0];
        b[3] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
        b[4] = a[0][1] * a[1][3] - a[0][3] * a[1][1];
        b[5] = a[0][2] * a[1][3] - a[0][3] * a[1][2];
        b[6] = a[2][0] * a[3][1] - a[2][1] * a[3][0];
        b[7] = a[2][0] * a[3][2] - a[2][2] * a[3][0];
        b[8] = a[2][0] * a[3][3] - a[2][3] * a[3][0];
        b[9] = a[2][1] * a[3][2] - a[2][2] * a[3][1];
        b[10] = a[2][1] * a[3][3] - a[2][3] * a[3][1];
        b[11] = a[2][2] * a[3][3] - a[2][3] * a[3][2];
        // Laplace expansion by complementary minors: each top-row minor is multiplied by the
        // bottom-row minor of the other two columns, with alternating signs. For the identity only
        // b[0] and b[11] are 1, giving 1.
        determinant = b[0] * b[11] - b[1] * b[10] + b[2] * b[9] + b[3] * b[8] - b[4] * b[7] + b[5] * b[6];
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Vectors

PVector2 Normalize(PVector2 a)
{
    const float length = Length(a);
    // length > 0 is false for zero and for NaN, so either gives the zero vector instead of a
    // division.
    return length > 0.0f ? a / length : PVector2{};
}

PVector3 Normalize(PVector3 a)
{
    const float length = Length(a);
    return length > 0.0f ? a / length : PVector3{};
}

PVector4 Normalize(PVector4 a)
{
    const float length = Length(a);
    return length > 0.0f ? a / length : PVector4{};
}

PVector3 Vec3Minimize(PVector3 a, PVector3 b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

PVector3 Vec3Maximize(PVector3 a, PVector3 b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

// ---------------------------------------------------------------------------------------------------------
// Matrices

bool operator==(const PMatrix& a, const PMatrix& b)
{
    // Exact float comparison; a NaN entry makes a matrix unequal even to itself.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.m[r][c] != b.m[r][c])
                return false;
    return true;
}

bool AllFinite(const float* values, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

PMatrix MatrixIdentity()
{
    return PMatrix{};
}

PMatrix MatrixMultiply(const PMatrix& a, const PMatrix& b)
{
    // out starts as the identity, but every entry is overwritten.
    PMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    return out;
}

PMatrix MatrixTranspose(const PMatrix& m)
{
    PMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = m.m[c][r];
    return out;
}

float MatrixDeterminant(const PMatrix& m)
{
    return ToFloat(PMinors(m).determinant);
}

float MatrixDeterminant3x3(const PMatrix& m)
{
    // The rows are the images of the x, y and z axes, so this scalar triple product is their
    // signed volume.
    const PVector3 row0{m.m[0][0], m.m[0][1], m.m[0][2]};
    const PVector3 row1{m.m[1][0], m.m[1][1], m.m[1][2]};
    const PVector3 row2{m.m[2][0], m.m[2][1], m.m[2][2]};
    return Dot(Cross(row0, row1), row2);
}

bool MatrixInverse(const PMatrix& m, PMatrix& out, float* determinant)
{
    const PMinors n(m);
    const auto& a = n.a;
    const double* b = n.b;
    // Written before the singularity test, so the caller receives the determinant even when
    // inversion fails.
    if (determinant)
        *determinant = ToFloat(n.determinant);
    // A NaN or infinite determinant is treated like zero, since 1 / determinant would not give
    // usable entries.
    if (n.determinant == 0.0 || !std::isfinite(n.determinant))
    {
        out = PMatrix{};
        return false;
    }
    // Each entry is a cofactor built from the shared minors, times 1 / determinant; entry [0][0],
    // for example, is the minor of rows 1 to 3 and columns 1 to 3, expanded along row 1.
    const double s = 1.0 / n.determinant;
    const double inverse[4][4] = {
        {(a[1][1] * b[11] - a[1][2] * b[10] + a[1][3] * b[9]) * s,
         (a[0][2] * b[10] - a[0][1] * b[11] - a[0][3] * b[9]) * s,
         (a[3][1] * b[5] - a[3][2] * b[4] + a[3][3] * b[3]) * s,
         (a[2][2] * b[4] - a[2][1] * b[5] - a[2][3] * b[3]) * s},
        {(a[1][2] * b[8] - a[1][0] * b[11] - a[1][3] * b[7]) * s,
         (a[0][0] * b[11] - a[0][2] * b[8] + a[0][3] * b[7]) * s,
         (a[3][2] * b[2] - a[3][0] * b[5] - a[3][3] * b[1]) * s,
         (a[2][0] * b[5] - a[2][2] * b[2] + a[2][3] * b[1]) * s},
        {(a[1][0] * b[10] - a[1][1] * b[8] + a[1][3] * b[6]) * s,
         (a[0][1] * b[8] - a[0][0] * b[10] - a[0][3] * b[6]) * s,
         (a[3][0] * b[4] - a[3][1] * b[2] + a[3][3] * b[0]) * s,
         (a[2][1] * b[2] - a[2][0] * b[4] - a[2][3] * b[0]) * s},
        {(a[1][1] * b[7] - a[1][0] * b[9] - a[1][2] * b[6]) * s,
         (a[0][0] * b[9] - a[0][1] * b[7] + a[0][2] * b[6]) * s,
         (a[3][1] * b[1] - a[3][0] * b[3] - a[3][2] * b[0]) * s,
         (a[2][0] * b[3] - a[2][1] * b[1] + a[2][2] * b[0]) * s},
    };
    PMatrix result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = ToFloat(inverse[r][c]);
    // A determinant too small for float leaves entries that overflow: no usable inverse either.
    if (!IsFinite(result))
    {
        out = PMatrix{};
        return false;
    }
    out = result;
    return true;
}

// Entrywise blend: t = 0 gives a, t = 1 gives b, and t outside 0 to 1 extrapolates without
// clamping.
PMatrix MatrixLerp(const PMatrix& a, const PMatrix& b, float t)
{
    PMatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][c] + t * (b.m[r][c] - a.m[r][c]);
    return out;
}

PMatrix MatrixTranslation(float x, float y, float z)
{
    PMatrix out;
    // A row vector (x, y, z, 1) picks up the fourth row, so this is where the offset goes.
    out.m[3][0] = x;
    out.m[3][1] = y;
    out.m[3][2] = z;
    return out;
}

PMatrix MatrixScaling(float x, float y, float z)
{
    PMatrix out;
    out.m[0][0] = x;
    out.m[1][1] = y;
    out.m[2][2] = z;
    return out;
}

PMatrix MatrixRotationX(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // For angle pi/2, c = 0 and s = 1, so +Y goes to +Z and +Z to -Y.
    return MakeMatrix(1, 0, 0, 0, /**/ 0, c, s, 0, /**/ 0, -s, c, 0, /**/ 0, 0, 0, 1);
}

PMatrix MatrixRotationY(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return MakeMatrix(c, 0, -s, 0, /**/ 0, 1, 0, 0, /**/ s, 0, c, 0, /**/ 0, 0, 0, 1);
}

PMatrix MatrixRotationZ(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return MakeMatrix(c, s, 0, 0, /**/ -s, c, 0, 0, /**/ 0, 0, 1, 0, /**/ 0, 0, 0, 1);
}

PMatrix MatrixRotationAxis(PVector3 axis, float angle)
{
    const PVector3 n = Normalize(axis);
    // Normalize answers the zero vector for a zero or NaN-length axis, and this test turns that
    // into the identity.
    if (n == PVector3{})
        return PMatrix{};
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    // Axis-angle rotation laid out for row vectors, with t = 1 - cos; for the unit axis (0, 0, 1)
    // it reduces to MatrixRotationZ.
    return MakeMatrix(t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
                      t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
                      t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0, /**/ 0, 0, 0,
                      1);
}

PMatrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    // Row-vector order: the leftmost factor acts first.
    return MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw);
}

PMatrix MatrixLookAtLH(PVector3 eye, PVector3 at, PVector3 up)
{
    const PVector3 zAxis = Normalize(at - eye);
    // If up is parallel to the view direction, the cross product is zero and Normalize leaves
    // xAxis, and therefore yAxis, zero.
    const PVector3 xAxis = Normalize(Cross(up, zAxis));
    // zAxis and xAxis are unit and perpendicular, so their cross product needs no normalising.
    const PVector3 yAxis = Cross(zAxis, xAxis);
    // The axes stand as columns, so a point is projected onto each axis, and the last row
    // subtracts the eye's projections, sending the eye to the origin.
    return MakeMatrix(xAxis.x, yAxis.x, zAxis.x, 0, /**/ xAxis.y, yAxis.y, zAxis.y, 0, /**/ xAxis.z, yAxis.z,
                      zAxis.z, 0, /**/ -Dot(xAxis, eye), -Dot(yAxis, eye), -Dot(zAxis, eye), 1);
}

PMatrix MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf)
{
    const float halfTan = std::tan(fovY * 0.5f);
    // These three would divide by zero below; a NaN or infinite input instead yields non-finite
    // entries, which FiniteOrIdentity turns into the identity.
    if (halfTan == 0.0f || aspect == 0.0f || zf == zn)
        return PMatrix{};
    const float yScale = 1.0f / halfTan;
    const float xScale = yScale / aspect;
    // Example: zn = 1 and zf = 101 give depth 1.01. View z = 1 yields z' = 1.01 - 1.01 = 0 with w
    // = 1. View z = 101 yields 102.01 - 1.01 = 101 with w = 101, which is 1 after the divide.
    const float depth = zf / (zf - zn);
    return FiniteOrIdentity(
        MakeMatrix(xScale, 0, 0, 0, /**/ 0, yScale, 0, 0, /**/ 0, 0, depth, 1, /**/ 0, 0, -zn * depth, 0));
}

PMatrix MatrixOrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf)
{
    if (l == r || b == t || zn == zf)
        return PMatrix{};
    // Example for x: l = -2 and r = 6 give scale 0.25 and offset 4 / -8 = -0.5, so x = -2 maps to
    // -1 and x = 6 maps to 1.
    return FiniteOrIdentity(MakeMatrix(2.0f / (r - l), 0, 0, 0, /**/ 0, 2.0f / (t - b), 0, 0, /**/ 0, 0,
                                       1.0f / (zf - zn), 0, /**/ (l + r) / (l - r), (t + b) / (b - t),
                                       zn / (zn - zf), 1));
}

PMatrix MatrixOrthoLH(float width, float height, float zn, float zf)
{
    if (width == 0.0f || height == 0.0f || zn == zf)
        return PMatrix{};
    // The off-centre form with l = -width/2, r = width/2 and likewise for height, where the x and
    // y offsets become zero.
    return FiniteOrIdentity(MakeMatrix(2.0f / width, 0, 0, 0, /**/ 0, 2.0f / height, 0, 0, /**/ 0, 0,
                                       1.0f / (zf - zn), 0, /**/ 0, 0, zn / (zn - zf), 1));
}

PMatrix MatrixFromFileColumns(const float v[12])
{
    PMatrix out;
    // Example: v[3] is column 0, row 3, the x translation; v[5] lands in m[1][1].
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            out.m[row][column] = v[column * 4 + row];
    out.m[0][3] = 0.0f;
    out.m[1][3] = 0.0f;
    out.m[2][3] = 0.0f;
    out.m[3][3] = 1.0f;
    return out;
}

void MatrixToFileColumns(const PMatrix& m, float v[12])
{
    // Exactly twelve values are written; whatever the fourth column of m holds is dropped.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            v[column * 4 + row] = m.m[row][column];
}

// ---------------------------------------------------------------------------------------------------------
// Planes

PPlane PlaneFromPointNormal(PVector3 point, PVector3 normal)
{
    // d = -(point . normal), so PlaneDotCoord at point is 0.
    return {normal.x, normal.y, normal.z, -Dot(point, normal)};
}

PPlane PlaneFromPoints(PVector3 p1, PVector3 p2, PVector3 p3)
{
    // Winding decides the side: swapping p2 and p3 flips the normal and the sign of d.
    return PlaneFromPointNormal(p1, Normalize(Cross(p2 - p1, p3 - p1)));
}

PPlane PlaneNormalize(const PPlane& p)
{
    const float length = Length(PVector3{p.a, p.b, p.c});
    // The negated test also catches a NaN length.
    if (!(length > 0.0f))
        return PPlane{};
    return {p.a / length, p.b / length, p.c / length, p.d / length};
}

// ---------------------------------------------------------------------------------------------------------
// Quaternions

PQuaternion QuaternionIdentity()
{
    return PQuaternion{};
}

PQuaternion QuaternionRotationAxis(PVector3 axis, float angle)
{
    const PVector3 n = Normalize(axis);
    if (n == PVector3{})
        return PQuaternion{};
    // Half angle: a full turn of 2pi gives w = cos(pi) = -1, the negated identity, which is the
    // same rotation.
    const float s = std::sin(angle * 0.5f);
    return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}

PQuaternion QuaternionMultiply(const PQuaternion& a, const PQuaternion& b)
{
    // The Hamilton product b a: for row vectors the rotation applied first stands on the right.
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

PQuaternion QuaternionNormalize(const PQuaternion& q)
{
    const float length = std::sqrt(Dot(q, q));
    if (!(length > 0.0f))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

PMatrix MatrixRotationQuaternion(const PQuaternion& q)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // The entries of q are used as given; for the default q every product with x, y or z is zero,
    // so the result is the identity.
    return MakeMatrix(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0, /**/ 2.0f * (xy - wz),
                      1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0, /**/ 2.0f * (xz + wy), 2.0f * (yz - wx),
                      1.0f - 2.0f * (xx + yy), 0, /**/ 0, 0, 0, 1);
}

PQuaternion QuaternionRotationMatrix(const PMatrix& matrix)
{
    // Solve for the largest of |w|, |x|, |y|, |z| first: dividing by it keeps the others accurate.
    const auto& m = matrix.m;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    PQuaternion q;
    // trace > 0 means |w| > 1/2, the largest component. Identity: trace 3, s = 4, so w = 1 and x,
    // y, z are 0.
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f; // 4w
        q = {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, 0.25f * s};
    }
    else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2])
    {
        const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f; // 4x
        q = {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] - m[2][1]) / s};
    }
    else if (m[1][1] >= m[2][2])
    {
        const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f; // 4y
        q = {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    }
    else
    {
        const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f; // 4z
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[0][1] - m[1][0]) / s};
    }
    // Normalising absorbs rounding from a matrix that is only nearly a rotation.
    return QuaternionNormalize(q);
}

PQuaternion QuaternionSlerp(const PQuaternion& a, const PQuaternion& b, float t)
{
    // q and -q are the same rotation: flip b to the hemisphere of a to take the shorter arc.
    float cosine = Dot(a, b);
    float sign = 1.0f;
    if (cosine < 0.0f)
    {
        cosine = -cosine;
        sign = -1.0f;
    }
    // Linear weights first; they are replaced by sine weights unless the angle is tiny.
    float wa = 1.0f - t;
    float wb = t;
    // Nearly equal rotations: sin(angle) is too small to divide by, and the straight blend is as good.
    if (cosine < 0.9999f)
    {
        // Example: cosine 0 is an angle of pi/2 with sine 1, so t = 0.5 gives both weights
        // sin(pi/4), about 0.707.
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        wa = std::sin(wa * angle) / sine;
        wb = std::sin(wb * angle) / sine;
    }
    // The sign goes onto b's weight only after both weights were computed from the non-negative
    // cosine.
    wb *= sign;
    // In the linear branch the blend is not renormalised, so its length can fall slightly below 1.
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

// ---------------------------------------------------------------------------------------------------------
// Headings

float HeadingOfUnitDirection(float x, float y)
{
    // Example: (1, 0) gives acos 1 = 0 and heading pi/2, facing +X; (0, -1) gives -(pi/2) + pi/2 =
    // 0, facing -Y.
    const float angle = std::acos(std::clamp(x, -1.0f, 1.0f));
    return (y < 0.0f ? -angle : angle) + kPi * 0.5f;
}
