// A star field made by a script, as a modder would: CreateStarField under the wide default camera, drawn
// every frame with the demo game's star effect and atlas. The screenshots show stars inside the field's box
// and nowhere else, standing still.

#include "tests/system/SystemTest.h"

#include "Render/Device/ImageLoad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace systemtest;

namespace
{
const char kMain[] = R"lua(
SetDefaultCamera()
local stars = CreateStarField(-7.8, 7.8, -9, 9, 300)
while true do
    while SetNextCommand(globalObject) do
        if GetCurrentCommand(globalObject) == "release_all" and stars then
            Release(stars)
            stars = nil
        end
    end
    if stars then DrawDynamicObject(stars) end
    Update()
end
)lua";

TEST(StarField, ACreatedFieldShowsStarsInItsBoxAndNowhereElse)
{
    CPScratchDir dir;
    for (const char* folder : {"Data/Scripts", "Data/Effects", "Data/Textures"})
        MakeDirs(dir / folder);
    WriteDemoActions(dir.Path());
    const std::string content = std::string(KORVANE_SOURCE_DIR) + "/content/Data/";
    WriteFile(dir / "Data/Effects/stars.fx", ReadFile(content + "Effects/stars.fx"));
    WriteFile(dir / "Data/Textures/star_small_.tga", ReadFile(content + "Textures/star_small_.tga"));
    WriteFile(dir / "Data/Scripts/list.dat", "main t_system action_listener\n");
    WriteFile(dir / "Data/Scripts/main.lua", kMain);
    const PRunResult run =
        RunProgram(Binary("korvane"), {"--data", dir.Path(), "--start", "--headless", "--frames", "20",
                                       "--seed", "7", "--screenshot", dir / "early.png@5", "--screenshot",
                                       dir / "late.png@19", "--log", dir / "log.txt"});
    ASSERT_EQ(run.status, 0) << run.err;

    const PImage early = ReadPng(dir / "early.png");
    const PImage late = ReadPng(dir / "late.png");
    ASSERT_GT(early.width, 0);
    // The field made by a script stands still.
    EXPECT_TRUE(early.pixels == late.pixels);

    // The default camera sees 120.5 x tan(5 degrees) units above and below the middle of the screen.
    const double pixelsPerUnit = early.height / 2.0 / (120.5 * std::tan(5.0 * 3.14159265358979 / 180.0));
    const double margin = 0.1 * pixelsPerUnit + 2.0;
    const double left = early.width / 2.0 - 7.8 * pixelsPerUnit - margin;
    const double right = early.width / 2.0 + 7.8 * pixelsPerUnit + margin;
    const double top = early.height / 2.0 - 9.0 * pixelsPerUnit - margin;
    const double bottom = early.height / 2.0 + 9.0 * pixelsPerUnit + margin;
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < early.height; ++y)
        for (int x = 0; x < early.width; ++x)
        {
            const uint8_t* p = &early.pixels[(size_t(y) * early.width + x) * 4];
            if (std::max({p[0], p[1], p[2]}) < 40)
                continue;
            (x >= left && x <= right && y >= top && y <= bottom ? inside : outside) += 1;
        }
    // 300 stars of a few pixels each.
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);
}
} // namespace
