#pragma once
// The axis-aligned bounding box of render objects, level tree nodes and oriented boxes. The centre and the
// half-extent are always derived from the two corners by Recompute.

#include "core/Math.h"

#include <cfloat> // Required for: FLT_MAX
#include <cmath>  // Required for: INFINITY

struct PBoundingBox
{
    // The empty box: its minimum lies above its maximum, so a union with any box gives that box, and its
    // negative half-extent makes every overlap and containment test fail.
    PVector3 min = {FLT_MAX, FLT_MAX, FLT_MAX};
    PVector3 max = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    PVector3 center = {0.0f, 0.0f, 0.0f};
    PVector3 halfExtent = {-INFINITY, -INFINITY, -INFINITY};

    // The box with the given corners, centre and half-extent computed.
    static PBoundingBox FromMinMax(PVector3 min, PVector3 max);

    // centre = (min + max) * 0.5, half-extent = (max - min) * 0.5.
    void Recompute();
    // Grows the box to hold `other` as well: the smaller minimum and the larger maximum per axis.
    void Union(const PBoundingBox& other);
    // Whether the box holds no point (it was never given one).
    bool IsEmpty() const { return !(min.x <= max.x && min.y <= max.y && min.z <= max.z); }

    // Whether the segment from `origin` along the unit `direction` for `length` may touch the box: a
    // separating-axis test on the three box axes and their cross products with the direction. Touching
    // counts as overlapping. An empty box is never touched.
    bool SegmentOverlaps(PVector3 origin, PVector3 direction, float length) const;
    // Whether `point` lies strictly inside the box on all three axes (the boundary is outside).
    bool ContainsPoint(PVector3 point) const;
};

static_assert(sizeof(PBoundingBox) == 48, "the bounding box is four packed vectors");
