/*
 * Checks RepairScreenSettings, which works on the globals g_screenWidth and g_screenHeight. A size
 * the renderer can make is left alone, while a side out of range becomes the nearest listed mode
 * and the function returns true. Worked cases: 800 by -640 gives 800x600, and 100000 by 768 gives
 * 1024x768.
 */
#include "app/Launcher.h"

#include "app/Config.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
TEST(RepairScreenSettings, SidesOutOfRangeBecomeTheNearestModeAndOthersStay)
{
    const struct
    {
        int32_t width, height;
        bool repaired;
        int32_t expectedWidth, expectedHeight;
    } cases[] = {
        {640, 480, false, 640, 480}, {1920, 1080, false, 1920, 1080}, // not a table mode, but a size the
                                                                      // renderer can make
        {640, 0, true, 640, 480},    {800, -640, true, 800, 600},        {1024, 100000, true, 1024, 768},
        {0, 0, true, 640, 480},      {INT_MIN, INT_MAX, true, 640, 480}, {100000, 768, true, 1024, 768},
    };
    for (const auto& c : cases)
    {
        g_screenWidth = c.width;
        g_screenHeight = c.height;
        EXPECT_EQ(RepairScreenSettings(), c.repaired) << c.width << "x" << c.height;
        EXPECT_EQ(g_screenWidth, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(g_screenHeight, c.expectedHeight) << c.width << "x" << c.height;
    }
    // The globals are shared with other tests, so they go back to 640x480 here.
    g_screenWidth = 640;
    g_screenHeight = 480;
}
} // namespace
