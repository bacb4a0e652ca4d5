#pragma once
// The star field behind the play field: stars drifting past at their own speeds.

#include "scene/RenderObject.h"

#include <cstdint>

class CPStarField : public CPRenderObject
{
public:
    CPStarField();

    uint32_t GetSize() const override { return sizeof(*this); }

    // Spreads `count` stars over x0 ... x1, y0 ... y1.
    void Fill(float x0, float x1, float y0, float y1, int32_t count);
    // Moves the stars by `step` times their speeds and draws them shifted by `position`.
    void Advance(float step, float position);
};
