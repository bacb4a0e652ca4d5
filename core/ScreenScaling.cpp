#include "core/ScreenScaling.h"

#include <algorithm>

namespace
{
// The largest rectangle of the back buffer's shape that fits, centred.
PPresentRect Fit(int32_t backWidth, int32_t backHeight, int32_t windowWidth, int32_t windowHeight)
{
    PPresentRect r;
    // Compare the two aspect ratios in integers: the side that limits takes the whole window.
    if (int64_t(windowWidth) * backHeight <= int64_t(windowHeight) * backWidth)
    {
        r.width = windowWidth;
        r.height = int32_t((int64_t(windowWidth) * backHeight + backWidth / 2) / backWidth);
    }
    else
    {
        r.height = windowHeight;
        r.width = int32_t((int64_t(windowHeight) * backWidth + backHeight / 2) / backHeight);
    }
    return r;
}

// One axis of the motion: the scaled motion plus what was left over last time, split into whole pixels
// (given) and the fraction (kept, in 1/shown of a pixel, so that nothing is lost to rounding).
int32_t ScaleAxis(int32_t delta, int32_t back, int32_t shown, int64_t& rest)
{
    const int64_t exact = int64_t(delta) * back + rest;
    rest = exact % shown;
    return static_cast<int32_t>(exact / shown);
}
} // namespace

PScaling ScalingFromValue(int32_t value)
{
    return value >= 0 && value < kScalingCount ? static_cast<PScaling>(value) : PScaling::Fit;
}

PPresentRect ComputePresentRect(int32_t backWidth, int32_t backHeight, int32_t windowWidth,
                                int32_t windowHeight, PScaling scaling)
{
    if (backWidth <= 0 || backHeight <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return {};
    PPresentRect r;
    switch (scaling)
    {
    case PScaling::Stretch:
        r.width = windowWidth;
        r.height = windowHeight;
        break;
    case PScaling::Integer:
        if (const int32_t factor = std::min(windowWidth / backWidth, windowHeight / backHeight); factor >= 1)
        {
            r.width = backWidth * factor;
            r.height = backHeight * factor;
            break;
        }
        // Even one to one doesn't fit: shrinking by a whole factor is no better than fitting.
        [[fallthrough]];
    case PScaling::Fit:
    default:
        r = Fit(backWidth, backHeight, windowWidth, windowHeight);
        break;
    }
    r.x = (windowWidth - r.width) / 2;
    r.y = (windowHeight - r.height) / 2;
    return r;
}

void CPMotionScaler::Scale(const PPresentRect& rect, int32_t backWidth, int32_t backHeight, int32_t& dx,
                           int32_t& dy)
{
    if (rect.width <= 0 || rect.height <= 0 || backWidth <= 0 || backHeight <= 0)
        return;
    // Fractions of another size's pixels mean nothing at this one.
    if (rect.width != m_shownWidth || rect.height != m_shownHeight)
        Reset();
    m_shownWidth = rect.width;
    m_shownHeight = rect.height;
    dx = ScaleAxis(dx, backWidth, rect.width, m_restX);
    dy = ScaleAxis(dy, backHeight, rect.height, m_restY);
}
