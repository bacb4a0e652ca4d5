#pragma once
// The segment query of collision: a caller fills the origin, the unit direction and the length; the tests
// it is passed to record the nearest hit in it. Every recorded hit shortens the length to its distance, so a
// later part is recorded only when it is hit nearer.

#include "core/Math.h"
#include "core/RefObject.h"

class CPRenderObject; // scene/RenderObject.h: include it where queries are made and destroyed

struct PSegmentQuery
{
    RefPtr<CPRenderObject> hitPart;   // the object whose oriented box was hit; none before a hit
    RefPtr<CPRenderObject> hitObject; // hitPart's script owner (CPRenderObject::GetScriptOwner)
    float length = 0.0f;              // the segment length; the distance of the nearest hit after one
    PPlane hitPlane;                  // the plane of the face hit (normal into the box, not normalised)
    PVector3 origin;
    PVector3 direction; // unit length
};
