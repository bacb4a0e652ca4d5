/*
 * Keeps an axis-aligned box as its min and max corners plus a centre and half-extent derived from
 * them. Every change to the corners here ends in Recompute, so the derived pair always matches the
 * corners.
 */
#include "game/BoundingBox.h"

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
    halfExtent = (max - min) * 0.5f;
}

void PBoundingBox::Union(const PBoundingBox& other)
{
    min = Vec3Minimize(min, other.min);
    max = Vec3Maximize(max, other.max);
    Recompute();
}
