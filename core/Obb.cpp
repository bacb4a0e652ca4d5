#include "core/Obb.h"

#include <algorithm> // Required for: std::min, std::max
#include <cmath>     // Required for: std::fabs

float PlaneHitDistance(PVector3 origin, PVector3 direction, const PPlane& plane)
{
    const float k = PlaneDotNormal(plane, direction);
    if (!(k < 0.0f))
        return -1.0f;
    return -PlaneDotCoord(plane, origin) / k;
}

bool PointInTriangle(PVector3 point, PVector3 a, PVector3 b, PVector3 c)
{
    const PVector3 n = Cross(a - b, c - b);
    const float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);

    // The two coordinates kept: the plane is projected along the axis its normal is most aligned with.
    float PVector3::*u;
    float PVector3::*v;
    if (nz >= nx && nz >= ny)
        u = &PVector3::x, v = &PVector3::y;
    else if (ny >= nz && ny >= nx)
        u = &PVector3::x, v = &PVector3::z;
    else if (nx >= nz && nx >= ny)
        u = &PVector3::y, v = &PVector3::z;
    else
        return false; // a normal that is not a number

    const PVector3 corners[3] = {a, b, c};
    int crossings = 0;
    for (int i = 0; i < 3; ++i)
    {
        const PVector3& f = corners[i];
        const PVector3& g = corners[(i + 1) % 3];
        const float pu = point.*u;
        if (!(std::min(f.*u, g.*u) <= pu && pu <= std::max(f.*u, g.*u)))
            continue;
        // An edge parallel to the v axis has no single v at the point's u: it never counts.
        if (g.*u == f.*u)
            continue;
        const float edgeV = f.*v + (g.*v - f.*v) / (g.*u - f.*u) * (pu - f.*u);
        if (edgeV >= point.*v)
            ++crossings;
    }
    return crossings == 1;
}

CPObb::CPObb(PVector3 center, PVector3 halfExtent) : m_center(center), m_halfExtent(halfExtent)
{
    UpdateWorld();
}

void CPObb::UpdateWorld()
{
    m_halfExtent.x = std::max(m_halfExtent.x, kMinObbHalfExtent);
    m_halfExtent.y = std::max(m_halfExtent.y, kMinObbHalfExtent);
    m_halfExtent.z = std::max(m_halfExtent.z, kMinObbHalfExtent);

    // Corners 0-3 lie on the face z = c.z - e.z, 4-7 on the face z = c.z + e.z; each face goes round
    // (-x, -y), (+x, -y), (+x, +y), (-x, +y).
    const PVector3 c = m_center;
    const PVector3 e = m_halfExtent;
    const PVector3 model[8] = {
        {c.x - e.x, c.y - e.y, c.z - e.z}, {c.x + e.x, c.y - e.y, c.z - e.z},
        {c.x + e.x, c.y + e.y, c.z - e.z}, {c.x - e.x, c.y + e.y, c.z - e.z},
        {c.x - e.x, c.y - e.y, c.z + e.z}, {c.x + e.x, c.y - e.y, c.z + e.z},
        {c.x + e.x, c.y + e.y, c.z + e.z}, {c.x - e.x, c.y + e.y, c.z + e.z},
    };
    PVector3 world[8];
    for (int i = 0; i < 8; ++i)
    {
        const PVector4 p = Vec3Transform(model[i], m_transform);
        world[i] = {p.x, p.y, p.z};
        m_corners[i] = {p.x, p.y, p.z, 1.0f};
    }

    // Three corners of each face, ordered so that (b - a) x (c - a) points into the box.
    static constexpr int kFaceCorners[6][3] = {{0, 1, 2}, {1, 5, 6}, {2, 6, 7},
                                               {3, 7, 4}, {0, 4, 5}, {5, 4, 7}};
    for (int i = 0; i < 6; ++i)
    {
        const PVector3 a = world[kFaceCorners[i][0]];
        const PVector3 b = world[kFaceCorners[i][1]];
        const PVector3 n = Cross(b - a, world[kFaceCorners[i][2]] - a);
        m_planes[i] = {n.x, n.y, n.z, -Dot(n, a)};
    }

    m_worldMin = world[0];
    m_worldMax = world[0];
    for (int i = 1; i < 8; ++i)
    {
        m_worldMin = Vec3Minimize(m_worldMin, world[i]);
        m_worldMax = Vec3Maximize(m_worldMax, world[i]);
    }
}

bool CPObb::ContainsPoint(PVector3 point) const
{
    for (const PPlane& plane : m_planes)
        if (!(PlaneDotCoord(plane, point) >= 0.0f))
            return false;
    return true;
}

bool CPObb::IntersectSegment(PVector3 origin, PVector3 direction, float& length, PPlane& hitPlane) const
{
    if (ContainsPoint(origin))
    {
        length = 0.0f;
        return true;
    }

    // The two triangles that cover each face, as corner numbers.
    static constexpr int kFaceTriangles[6][2][3] = {
        {{0, 1, 2}, {0, 2, 3}}, {{1, 5, 6}, {1, 2, 6}}, {{2, 6, 7}, {2, 7, 3}},
        {{3, 4, 7}, {3, 4, 0}}, {{0, 4, 5}, {0, 5, 1}}, {{4, 5, 6}, {4, 6, 7}},
    };
    auto corner = [this](int i) { return PVector3{m_corners[i].x, m_corners[i].y, m_corners[i].z}; };

    bool hit = false;
    for (int i = 0; i < 6; ++i)
    {
        // Only a face the segment goes out through (against its inward normal) can be hit.
        const float t = PlaneHitDistance(origin, direction, m_planes[i]);
        if (!(t >= 0.0f && t < length))
            continue;
        const PVector3 q = origin + direction * t;
        for (const auto& triangle : kFaceTriangles[i])
        {
            if (PointInTriangle(q, corner(triangle[0]), corner(triangle[1]), corner(triangle[2])))
            {
                hitPlane = m_planes[i];
                length = t;
                hit = true;
                break;
            }
        }
    }
    return hit;
}
