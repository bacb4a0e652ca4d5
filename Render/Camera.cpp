/*
 * Keeps a perspective camera's view and projection matrices in step with its eye, target, up and
 * perspective, and derives the six planes of its view volume from them. LookAt and SetPerspective
 * only store values and set dirty flags. Update must run after them before View, Projection,
 * GetPlanes or ClassifyBox reflect the change.
 */
#include "Render/Camera.h"

#include "core/GameSettings.h" // Required for: g_screenWidth, g_screenHeight

void CPPerspectiveCamera::LookAt(const PVector3& newEye, const PVector3& newTarget, const PVector3& newUp)
{
    eye = newEye;
    target = newTarget;
    up = newUp;
    viewDirty = true;
}

void CPPerspectiveCamera::SetPerspective(float fov, float zNear, float zFar)
{
    fieldOfView = fov;
    nearPlane = zNear;
    farPlane = zFar;
    projectionDirty = true;
}

void CPPerspectiveCamera::Update()
{
    // Captured before the flags are cleared below, so that the planes are rebuilt when either
    // matrix changed.
    const bool rebuilt = viewDirty || projectionDirty;
    if (viewDirty)
    {
        m_view = MatrixLookAtLH(eye, target, up);
        viewDirty = false;
    }
    if (projectionDirty)
    {
        // With a zero screen height the aspect falls back to 4:3 instead of dividing by zero.
        const float aspect = g_screenHeight != 0
                                 ? static_cast<float>(g_screenWidth) / static_cast<float>(g_screenHeight)
                                 : 4.0f / 3.0f;
        m_projection = MatrixPerspectiveFovLH(fieldOfView, aspect, nearPlane, farPlane);
        projectionDirty = false;
    }
    if (rebuilt)
        BuildPlanes();
}

void CPPerspectiveCamera::BuildPlanes()
{
    PMatrix inverse;
    MatrixInverse(MatrixMultiply(m_view, m_projection), inverse);
    // The corners of the clip-space box, x and y -1 or 1, z 0 (near) or 1 (far), back in world space.
    PVector3 c[8];
    for (int i = 0; i < 8; ++i)
    {
        // Bit 0 of i picks x, bit 1 picks y and bit 2 picks far z, so corner 5 is (1, -1, far).
        const PVector3 clip{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f};
        c[i] = Vec3TransformCoord(clip, inverse);
    }
    // Each plane through three corners, ordered so that its normal points into the volume.
    m_planes[0] = PlaneFromPoints(c[0], c[1], c[2]); // near
    m_planes[1] = PlaneFromPoints(c[6], c[7], c[5]); // far
    m_planes[2] = PlaneFromPoints(c[2], c[6], c[4]); // left
    m_planes[3] = PlaneFromPoints(c[7], c[3], c[5]); // right
    m_planes[4] = PlaneFromPoints(c[2], c[3], c[6]); // top (y = +1 in clip space)
    m_planes[5] = PlaneFromPoints(c[1], c[0], c[4]); // bottom
}

int CPPerspectiveCamera::ClassifyBox(const PVector3& min, const PVector3& max) const
{
    PVector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
    bool allInside = true;
    for (const PPlane& plane : m_planes)
    {
        int inside = 0;
        for (const PVector3& corner : corners)
            if (PlaneDotCoord(plane, corner) > 0.0f)
                ++inside;
        // A corner exactly on a plane counts as outside it. With no corner on the inner side of
        // one plane, the box is outside whatever the other planes give.
        if (inside == 0)
            return kBoxOutside;
        if (inside != 8)
            allInside = false;
    }
    return allInside ? kBoxInside : kBoxCrossing;
}
