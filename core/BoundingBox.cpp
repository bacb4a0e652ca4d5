/*
 * Builds boxes from two corners, grows them by union, and answers segment and point tests, all on
 * the centre and half-extent that Recompute derives from the corners after each change to them.
 */
#include "core/BoundingBox.h"

#include <cmath> // Required for: std::fabs

PBoundingBox PBoundingBox::FromMinMax(PVector3 min, PVector3 max)
{
    PBoundingBox box;
    box.min = min;
    box.max = max;
    box.Recompute();
    return box;
}

void PBoundingBox::Recompute()
{
    center = (min + max) * 0.5f;
    // For min (0,0,0) and max (4,2,2), the centre is (2,1,1) and the half-extent is (2,1,1).
    halfExtent = (max - min) * 0.5f;
}

void PBoundingBox::Union(const PBoundingBox& other)
{
    min = Vec3Minimize(min, other.min);
    max = Vec3Maximize(max, other.max);
    Recompute();
}

bool PBoundingBox::SegmentOverlaps(PVector3 origin, PVector3 direction, float length) const
{
    if (IsEmpty())
        return false;
    const float h = length * 0.5f;
    // The segment is taken as its midpoint plus half-length h along the direction; w points from
    // that midpoint to the box centre.
    const PVector3 w = center - (origin + direction * h);
    const PVector3 e = halfExtent;
    const PVector3 a = {std::fabs(direction.x), std::fabs(direction.y), std::fabs(direction.z)};

    // Example: with centre x 5, half-extent 1 and a segment at x 0 along y, |w.x| = 5 exceeds 1 +
    // 0, so the two are separated.
    if (std::fabs(w.x) > e.x + h * a.x || std::fabs(w.y) > e.y + h * a.y || std::fabs(w.z) > e.z + h * a.z)
        return false;
    if (std::fabs(w.y * direction.z - w.z * direction.y) > e.y * a.z + e.z * a.y)
        return false;
    if (std::fabs(w.z * direction.x - w.x * direction.z) > e.x * a.z + e.z * a.x)
        return false;
    if (std::fabs(w.x * direction.y - w.y * direction.x) > e.x * a.y + e.y * a.x)
        return false;
    return true;
}

bool PBoundingBox::ContainsPoint(PVector3 point) const
{
    return std::fabs(center.x - point.x) < halfExtent.x && std::fabs(center.y - point.y) < halfExtent.y &&
           std::fabs(center.z - point.z) < halfExtent.z;
}
