#pragma once
// Vectors, matrices, planes and quaternions for the renderer, the scene, the game code and the scripts.
//
// Matrices are for row vectors: a point p maps as p x M, the translation sits in the fourth row, and
// A x B applies A first. The constructions (look-at, projections, rotations, yaw-pitch-roll) are the
// left-handed ones Direct3D content is authored for: the projections map depth to 0 ... 1.
//
// Degenerate input never makes these functions divide by zero: normalising a zero vector gives zero, a
// singular matrix has no inverse (false and identity), a projection of an empty volume or of non-finite
// parameters is the identity, and a point transformed to w = 0 is not divided.

#include <cmath> // Required for: std::sqrt, std::sin, std::cos

inline constexpr float kPi = 3.14159265f;

// ---------------------------------------------------------------------------------------------------------
// Vectors

struct PVector2
{
    float x = 0.0f;
    float y = 0.0f;
};

struct PVector3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct PVector4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

inline PVector2 operator+(PVector2 a, PVector2 b)
{
    return {a.x + b.x, a.y + b.y};
}
inline PVector2 operator-(PVector2 a, PVector2 b)
{
    return {a.x - b.x, a.y - b.y};
}
inline PVector2 operator-(PVector2 a)
{
    return {-a.x, -a.y};
}
inline PVector2 operator*(PVector2 a, float s)
{
    return {a.x * s, a.y * s};
}
inline PVector2 operator*(float s, PVector2 a)
{
    return {a.x * s, a.y * s};
}
inline PVector2 operator/(PVector2 a, float s)
{
    return {a.x / s, a.y / s};
}
inline PVector2& operator+=(PVector2& a, PVector2 b)
{
    return a = a + b;
}
inline PVector2& operator-=(PVector2& a, PVector2 b)
{
    return a = a - b;
}
inline PVector2& operator*=(PVector2& a, float s)
{
    return a = a * s;
}
inline PVector2& operator/=(PVector2& a, float s)
{
    return a = a / s;
}
inline bool operator==(PVector2 a, PVector2 b)
{
    return a.x == b.x && a.y == b.y;
}

inline PVector3 operator+(PVector3 a, PVector3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline PVector3 operator-(PVector3 a, PVector3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline PVector3 operator-(PVector3 a)
{
    return {-a.x, -a.y, -a.z};
}
inline PVector3 operator*(PVector3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline PVector3 operator*(float s, PVector3 a)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline PVector3 operator/(PVector3 a, float s)
{
    return {a.x / s, a.y / s, a.z / s};
}
inline PVector3& operator+=(PVector3& a, PVector3 b)
{
    return a = a + b;
}
inline PVector3& operator-=(PVector3& a, PVector3 b)
{
    return a = a - b;
}
inline PVector3& operator*=(PVector3& a, float s)
{
    return a = a * s;
}
inline PVector3& operator/=(PVector3& a, float s)
{
    return a = a / s;
}
inline bool operator==(PVector3 a, PVector3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline PVector4 operator+(PVector4 a, PVector4 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline PVector4 operator-(PVector4 a, PVector4 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline PVector4 operator-(PVector4 a)
{
    return {-a.x, -a.y, -a.z, -a.w};
}
inline PVector4 operator*(PVector4 a, float s)
{
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
inline PVector4 operator*(float s, PVector4 a)
{
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
inline PVector4 operator/(PVector4 a, float s)
{
    return {a.x / s, a.y / s, a.z / s, a.w / s};
}
inline PVector4& operator+=(PVector4& a, PVector4 b)
{
    return a = a + b;
}
inline PVector4& operator-=(PVector4& a, PVector4 b)
{
    return a = a - b;
}
inline PVector4& operator*=(PVector4& a, float s)
{
    return a = a * s;
}
inline PVector4& operator/=(PVector4& a, float s)
{
    return a = a / s;
}
inline bool operator==(PVector4 a, PVector4 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

inline float Dot(PVector2 a, PVector2 b)
{
    return a.x * b.x + a.y * b.y;
}
inline float Dot(PVector3 a, PVector3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Dot(PVector4 a, PVector4 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// The z of the 3D cross product of (a, 0) and (b, 0).
inline float Cross(PVector2 a, PVector2 b)
{
    return a.x * b.y - a.y * b.x;
}
inline PVector3 Cross(PVector3 a, PVector3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float LengthSq(PVector2 a)
{
    return Dot(a, a);
}
inline float LengthSq(PVector3 a)
{
    return Dot(a, a);
}
inline float LengthSq(PVector4 a)
{
    return Dot(a, a);
}
inline float Length(PVector2 a)
{
    return std::sqrt(LengthSq(a));
}
inline float Length(PVector3 a)
{
    return std::sqrt(LengthSq(a));
}
inline float Length(PVector4 a)
{
    return std::sqrt(LengthSq(a));
}

// The vector scaled to length 1; a zero vector stays zero.
PVector2 Normalize(PVector2 a);
PVector3 Normalize(PVector3 a);
PVector4 Normalize(PVector4 a);

// a + (b - a) * t.
inline PVector3 Vec3Lerp(PVector3 a, PVector3 b, float t)
{
    return a + (b - a) * t;
}
// The per-component minimum and maximum.
PVector3 Vec3Minimize(PVector3 a, PVector3 b);
PVector3 Vec3Maximize(PVector3 a, PVector3 b);

// ---------------------------------------------------------------------------------------------------------
// Matrices

// A 4x4 matrix for row vectors: m[row][column]. A value-initialised matrix is the identity.
struct PMatrix
{
    float m[4][4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                     {0.0f, 1.0f, 0.0f, 0.0f},
                     {0.0f, 0.0f, 1.0f, 0.0f},
                     {0.0f, 0.0f, 0.0f, 1.0f}};

    float& operator()(int row, int column) { return m[row][column]; }
    float operator()(int row, int column) const { return m[row][column]; }
    // The 16 values row after row, as the device layer uploads them.
    const float* Data() const { return &m[0][0]; }
};

static_assert(sizeof(PMatrix) == 16 * sizeof(float), "PMatrix is 16 packed floats");

bool operator==(const PMatrix& a, const PMatrix& b);

// Whether each of the `n` values at `values` is finite (neither infinite nor NaN).
bool AllFinite(const float* values, size_t n);
// Whether every entry of `m` is finite.
inline bool IsFinite(const PMatrix& m)
{
    return AllFinite(m.Data(), 16);
}

PMatrix MatrixIdentity();
// a x b: a point is mapped by a first, then by b.
PMatrix MatrixMultiply(const PMatrix& a, const PMatrix& b);
inline PMatrix operator*(const PMatrix& a, const PMatrix& b)
{
    return MatrixMultiply(a, b);
}
PMatrix MatrixTranspose(const PMatrix& m);
float MatrixDeterminant(const PMatrix& m);
// The determinant of the upper-left 3x3 as (row0 x row1) . row2: negative for a mirroring transform.
float MatrixDeterminant3x3(const PMatrix& m);
// Answers false and sets `out` to the identity when m has no finite inverse; `determinant` (optional)
// receives the determinant either way.
bool MatrixInverse(const PMatrix& m, PMatrix& out, float* determinant = nullptr);
// a + (b - a) * t over all 16 entries (a blend of the values, not an interpolation of rotations).
PMatrix MatrixLerp(const PMatrix& a, const PMatrix& b, float t);

PMatrix MatrixTranslation(float x, float y, float z);
PMatrix MatrixScaling(float x, float y, float z);
// Rotations by an angle in radians, left-handed (clockwise seen from the positive axis towards the origin):
// RotationX maps (0, 1, 0) to (0, cos, sin), RotationY maps (0, 0, 1) to (sin, 0, cos), RotationZ maps
// (1, 0, 0) to (cos, sin, 0).
PMatrix MatrixRotationX(float angle);
PMatrix MatrixRotationY(float angle);
PMatrix MatrixRotationZ(float angle);
// Rotation about an axis through the origin; the axis need not be unit length. A zero axis gives identity.
PMatrix MatrixRotationAxis(PVector3 axis, float angle);
// Roll about Z, then pitch about X, then yaw about Y: RotationZ(roll) x RotationX(pitch) x RotationY(yaw).
PMatrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);

// The view matrix of an eye looking at `at`: view-space +Z points from the eye towards `at`, +X is
// up x forward, +Y completes the left-handed frame. The game camera uses up (0, -1, 0) so that world +Y
// points down the screen.
PMatrix MatrixLookAtLH(PVector3 eye, PVector3 at, PVector3 up);
// Perspective projection: vertical field of view in radians, aspect = width / height; view depth zn maps
// to 0 and zf to 1 after the w divide.
PMatrix MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf);
// Orthographic projection of the box [l, r] x [b, t] x [zn, zf] to [-1, 1] x [-1, 1] x [0, 1].
PMatrix MatrixOrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf);
// The centred orthographic projection of a width x height view.
PMatrix MatrixOrthoLH(float width, float height, float zn, float zf);

// The point (x, y, z, 1) x m.
inline PVector4 Vec3Transform(PVector3 p, const PMatrix& m)
{
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2],
            p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3]};
}
// The point (x, y, z, 1) x m divided by its w; when w is 0 the undivided x, y, z.
inline PVector3 Vec3TransformCoord(PVector3 p, const PMatrix& m)
{
    const PVector4 r = Vec3Transform(p, m);
    if (r.w == 0.0f)
        return {r.x, r.y, r.z};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}
// The direction (x, y, z, 0) x m: the upper-left 3x3 only, no translation, no renormalisation.
inline PVector3 Vec3TransformNormal(PVector3 n, const PMatrix& m)
{
    return {n.x * m.m[0][0] + n.y * m.m[1][0] + n.z * m.m[2][0],
            n.x * m.m[0][1] + n.y * m.m[1][1] + n.z * m.m[2][1],
            n.x * m.m[0][2] + n.y * m.m[1][2] + n.z * m.m[2][2]};
}
inline PVector4 Vec4Transform(PVector4 v, const PMatrix& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

// Geometry and animation files keep a matrix as 12 floats, column by column over the first three columns:
// v[0..3] is column 0 (rows 0 to 3), v[4..7] column 1, v[8..11] column 2. The fourth column is (0, 0, 0, 1).
PMatrix MatrixFromFileColumns(const float v[12]);
// The inverse layout; the fourth column of m is not stored.
void MatrixToFileColumns(const PMatrix& m, float v[12]);

// ---------------------------------------------------------------------------------------------------------
// Planes: the points p with a*p.x + b*p.y + c*p.z + d = 0; (a, b, c) is the normal.

struct PPlane
{
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};

// The plane through `point` with normal `normal` (kept as given, not normalised).
PPlane PlaneFromPointNormal(PVector3 point, PVector3 normal);
// The plane through three points with the unit normal (p2 - p1) x (p3 - p1); collinear points give the
// zero plane.
PPlane PlaneFromPoints(PVector3 p1, PVector3 p2, PVector3 p3);
// a*x + b*y + c*z + d: positive on the side the normal points to (a distance when the normal is unit).
inline float PlaneDotCoord(const PPlane& p, PVector3 v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}
// a*x + b*y + c*z.
inline float PlaneDotNormal(const PPlane& p, PVector3 v)
{
    return p.a * v.x + p.b * v.y + p.c * v.z;
}
// All four values divided by the length of the normal; a zero normal gives the zero plane.
PPlane PlaneNormalize(const PPlane& p);

// ---------------------------------------------------------------------------------------------------------
// Quaternions: (x, y, z) the axis times sin(angle / 2), w = cos(angle / 2). The default is no rotation.

struct PQuaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

inline float Dot(const PQuaternion& a, const PQuaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

PQuaternion QuaternionIdentity();
// Rotation about an axis (need not be unit length; a zero axis gives no rotation) by an angle in radians,
// the same rotation as MatrixRotationAxis.
PQuaternion QuaternionRotationAxis(PVector3 axis, float angle);
// The rotation a followed by b, as MatrixRotationQuaternion(a) x MatrixRotationQuaternion(b).
PQuaternion QuaternionMultiply(const PQuaternion& a, const PQuaternion& b);
// Unit length; a zero quaternion stays zero.
PQuaternion QuaternionNormalize(const PQuaternion& q);
// The rotation matrix of a unit quaternion.
PMatrix MatrixRotationQuaternion(const PQuaternion& q);
// The unit quaternion of the rotation in the upper-left 3x3 of m (which must be a pure rotation).
PQuaternion QuaternionRotationMatrix(const PMatrix& m);
// Spherical interpolation from a (t = 0) to b (t = 1) along the shorter arc.
PQuaternion QuaternionSlerp(const PQuaternion& a, const PQuaternion& b, float t);

// ---------------------------------------------------------------------------------------------------------
// Headings: an angle h about Z faces the direction (sin h, -cos h, 0), which is (0, -1, 0) mapped by
// MatrixRotationZ(h). Heading 0 faces -Y (up the screen), pi/2 faces +X.

inline PVector3 HeadingDirection(float heading)
{
    return {std::sin(heading), -std::cos(heading), 0.0f};
}
// The heading of a unit direction (x, y): acos(x), negated when y < 0, plus pi/2; in [-pi/2, 3pi/2].
// x is clamped to [-1, 1] so that a direction a rounding step too long still gives a number.
float HeadingOfUnitDirection(float x, float y);
