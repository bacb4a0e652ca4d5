#include "core/ScreenScaling.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
constexpr PScaling kFit = PScaling::Fit;
constexpr PScaling kInteger = PScaling::Integer;
constexpr PScaling kStretch = PScaling::Stretch;

TEST(ScreenScaling, ThePictureTakesItsPlaceInTheWindow)
{
    struct PCase
    {
        int backWidth, backHeight, windowWidth, windowHeight;
        PScaling scaling;
        int x, y, width, height; // y from the window's bottom
    };
    const PCase cases[] = {
        {640, 480, 640, 480, kFit, 0, 0, 640, 480}, // one to one, every mode
        {640, 480, 640, 480, kInteger, 0, 0, 640, 480},
        {640, 480, 640, 480, kStretch, 0, 0, 640, 480},
        {640, 480, 1920, 1080, kFit, 240, 0, 1440, 1080}, // wide screen: bars left and right
        {640, 480, 1920, 1080, kInteger, 320, 60, 1280, 960},
        {640, 480, 1920, 1080, kStretch, 0, 0, 1920, 1080},
        {640, 480, 800, 800, kFit, 0, 100, 800, 600}, // tall window: bars above and below
        {640, 480, 800, 800, kInteger, 80, 160, 640, 480},
        {800, 600, 1280, 1024, kFit, 0, 32, 1280, 960},
        {800, 600, 1280, 1024, kInteger, 240, 212, 800, 600},
        {1024, 768, 2560, 1440, kInteger, 768, 336, 1024, 768}, // twice is too high: once
        {640, 480, 1280, 960, kInteger, 0, 0, 1280, 960},       // exactly twice
        {640, 480, 1279, 960, kInteger, 319, 240, 640, 480},    // a pixel short of twice
        {640, 480, 960, 480, kFit, 160, 0, 640, 480},
        {640, 480, 321, 240, kFit, 0, 0, 320, 240}, // an odd pixel stays black
        {640, 480, 321, 241, kFit, 0, 0, 321, 241},
        // The mode is larger than the window: integer falls back to fit.
        {1024, 768, 800, 600, kInteger, 0, 0, 800, 600},
        {1024, 768, 1000, 600, kInteger, 100, 0, 800, 600},
        {640, 480, 0, 0, kFit, 0, 0, 0, 0}, // minimised
        {640, 480, 0, 0, kInteger, 0, 0, 0, 0},
        {640, 480, 0, 0, kStretch, 0, 0, 0, 0},
        {0, 480, 640, 480, kStretch, 0, 0, 0, 0},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.backWidth) + "x" + std::to_string(c.backHeight) + " in " +
                     std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight) + ", " +
                     kScalingNames[static_cast<int>(c.scaling)]);
        const PPresentRect r =
            ComputePresentRect(c.backWidth, c.backHeight, c.windowWidth, c.windowHeight, c.scaling);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
    }
}

// The pointer's motion over the shown picture becomes motion in game pixels at the picture's scale, the
// fractions carried over, so that the game's cursor stays under the hand however the picture is scaled.
TEST(ScreenScaling, PointerMotionIsMappedToGamePixels)
{
    struct PCase
    {
        const char* what;
        PPresentRect rect;
        int dx, dy, times; // the same motion `times` times
        int sumX, sumY;    // what the game's cursor moved in all
    };
    const PCase cases[] = {
        {"one to one", {0, 0, 640, 480}, 7, -3, 1, 7, -3},
        {"twice as large: half the pixels", {320, 60, 1280, 960}, 10, -10, 1, 5, -5},
        {"slow motion over a magnified picture adds up", {320, 60, 1280, 960}, 1, -1, 10, 5, -5},
        {"fit into 1920x1080 (x 2.25)", {240, 0, 1440, 1080}, 9, 9, 1, 4, 4},
        {"stretch scales each axis alone", {0, 0, 1280, 480}, 4, 4, 1, 2, 4},
        {"a smaller picture moves faster", {0, 0, 320, 240}, 3, 3, 1, 6, 6},
        {"an empty picture leaves the motion", {0, 0, 0, 0}, 3, 3, 1, 3, 3},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPMotionScaler scaler;
        int sumX = 0, sumY = 0;
        for (int i = 0; i < c.times; ++i)
        {
            int32_t dx = c.dx, dy = c.dy;
            scaler.Scale(c.rect, 640, 480, dx, dy);
            sumX += dx;
            sumY += dy;
        }
        EXPECT_EQ(sumX, c.sumX);
        EXPECT_EQ(sumY, c.sumY);
    }
    // Back and forth by the same amount brings the cursor back, with nothing left over.
    CPMotionScaler scaler;
    int sum = 0;
    for (int d : {3, -3, 5, -5, 1, -1})
    {
        int32_t dx = d, dy = 0;
        scaler.Scale({240, 0, 1440, 1080}, 640, 480, dx, dy);
        sum += dx;
    }
    EXPECT_EQ(sum, 0);
}
} // namespace
