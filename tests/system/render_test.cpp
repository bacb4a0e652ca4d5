// The demo game drawn as a player sees it: run headless with a fixed frame time and seed, a screenshot of
// frame 39 shows the demo's objects, and the same run gives the same picture to the byte.

#include "SystemTest.h"

#include "Render/ImageLoad.h"

#include <set>

using namespace systemtest;

namespace
{
PRunResult RunDemo(const std::string& screenshot)
{
    return RunProgram(Binary("korvane"),
                      {"--data", Binary("game"), "--start", "--headless", "--fixed-dt", "0.05", "--seed", "7",
                       "--frames", "40", "--screenshot", screenshot + "@39"},
                      "", {}, 120);
}

TEST(RenderSystem, TheDemoIsDrawnTheSameEveryRun)
{
    CPScratchDir dir;
    const PRunResult first = RunDemo(dir / "first.png");
    ASSERT_EQ(first.status, 0) << first.err;
    const PRunResult second = RunDemo(dir / "second.png");
    ASSERT_EQ(second.status, 0) << second.err;

    const std::string bytes = ReadFile(dir / "first.png");
    PImage picture;
    std::string error;
    ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), picture, &error)) << error;
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 480);
    // The demo's ship, enemy, rock and bonus: a fair part of the picture is lit, in more than a few colours,
    // yet most of it is the black of space.
    size_t lit = 0;
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < picture.pixels.size(); i += 4)
    {
        const uint8_t* p = &picture.pixels[i];
        if (p[0] > 16 || p[1] > 16 || p[2] > 16)
        {
            ++lit;
            colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    const size_t pixels = size_t(picture.width) * size_t(picture.height);
    EXPECT_GT(lit, pixels / 200) << "the demo's objects should show";
    EXPECT_LT(lit, pixels / 2);
    EXPECT_GT(colours.size(), 20u);

    EXPECT_TRUE(ReadFile(dir / "second.png") == bytes) << "two runs with one seed and frame time differ";
}
TEST(RenderSystem, ScreenshotsThatCanNotBeTakenAreSaidAndFailTheRun)
{
    CPScratchDir dir;
    const PRunResult run =
        RunProgram(Binary("korvane"),
                   {"--data", Binary("game"), "--start", "--headless", "--fixed-dt", "0.05", "--frames", "5",
                    "--screenshot", dir / "missing/folder/shot.png@2", "--screenshot", dir / "late.png@500",
                    "--screenshot", dir / "fine.png@3"},
                   "", {}, 120);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write the screenshot " + (dir / "missing/folder/shot.png")),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the run ended before pass 500: no screenshot " + (dir / "late.png")),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("fine.png"), std::string::npos) << run.err;
    EXPECT_TRUE(FileExists(dir / "fine.png"));
}
} // namespace
