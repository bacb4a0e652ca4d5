#pragma once
// The oriented collision box of a render object: a box given in the owner's model space (centre and
// half-extent), carried into world space by the owner's world matrix, with the segment and point tests that
// collision is made of.

#include "core/BoundingBox.h"
#include "core/Math.h"
#include "core/RefObject.h"

class CPObb : public CPRefObject
{
public:
    // A box in model space; its transform starts as the identity and its world data is computed at once.
    CPObb(PVector3 center, PVector3 halfExtent);

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPObb"; }

    // The owner's world matrix; takes effect with the next UpdateWorld.
    void SetTransform(const PMatrix& transform) { m_transform = transform; }
    // Recomputes the corners, the face planes and the world extent from the transform. Half-extents below
    // kMinObbHalfExtent are raised to it first (and stay raised), so no box is flat.
    void UpdateWorld();

    // A segment from `origin` along the unit `direction`: true when it leaves the box through a face within
    // `length`, which is then shortened to that distance and `hitPlane` set to the face's plane; a segment
    // entering a face is not counted. An origin inside the box hits at once: length 0, hitPlane untouched.
    bool IntersectSegment(PVector3 origin, PVector3 direction, float& length, PPlane& hitPlane) const;
    // Whether the point lies inside or on the box (all six planes).
    bool ContainsPoint(PVector3 point) const;

    PVector3 GetCenter() const { return m_center; }
    PVector3 GetHalfExtent() const { return m_halfExtent; }
    const PMatrix& GetTransform() const { return m_transform; }
    // Corner i in world space (w = 1); see UpdateWorld for their order.
    const PVector4& GetCorner(int i) const { return m_corners[i]; }
    // Face plane i; the normals point into the box and are not normalised.
    const PPlane& GetPlane(int i) const { return m_planes[i]; }
    PVector3 GetWorldMin() const { return m_worldMin; }
    PVector3 GetWorldMax() const { return m_worldMax; }
    // The axis-aligned world extent of the corners.
    PBoundingBox GetWorldBox() const { return PBoundingBox::FromMinMax(m_worldMin, m_worldMax); }

    static constexpr float kMinObbHalfExtent = 0.001f;

private:
    PVector3 m_center;
    PVector3 m_halfExtent;
    PVector4 m_corners[8];
    PPlane m_planes[6];
    PVector3 m_worldMin;
    PVector3 m_worldMax;
    PMatrix m_transform;
};

// The distance t along the ray o + d * t to the plane (n, dist) when the ray runs against the plane's normal
// (n . d < 0); -1 when it runs along or parallel to the plane.
float PlaneHitDistance(PVector3 origin, PVector3 direction, const PPlane& plane);
// Whether `point`, known to lie in the plane of the triangle a, b, c, lies inside it: the test is made in the
// two coordinates the triangle's plane faces most, by counting the edges above the point.
bool PointInTriangle(PVector3 point, PVector3 a, PVector3 b, PVector3 c);
