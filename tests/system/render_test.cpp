// The demo game drawn as a player sees it: run headless with a fixed frame time and seed, a screenshot of
// frame 39 shows the demo's objects, and the same run gives the same picture to the byte. A script's fade
// in the middle of a run darkens what the player sees.

#include "SystemTest.h"

#include "Render/Device/ImageLoad.h"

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
    EXPECT_NE(run.err.find("the run ended before frame 500: no screenshot " + (dir / "late.png")),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("fine.png"), std::string::npos) << run.err;
    EXPECT_TRUE(FileExists(dir / "fine.png"));
}

// A star field and a rock that stand still, each with its own texture, drawn every frame; on its 30th frame
// the script halves the brightness.
const char kFadingMain[] = R"lua(
SetDefaultCamera()
local stars = CreateStarField(-7.8, 7.8, -9, 9, 300)
local rock = LoadRenderObject("rock.rdf", 10)
local frame = 0
while true do
    frame = frame + 1
    if frame == 30 then SetFade(0.5) end
    DrawDynamicObject(stars)
    DrawDynamicObject(rock)
    Update()
end
)lua";

TEST(RenderSystem, AFadeInTheMiddleOfARunDarkensThePicture)
{
    CPScratchDir dir;
    // The demo's files, with a main script of our own.
    const PRunResult extracted =
        RunProgram(Binary("korvane-pack"), {"extract", Binary("game") + "/korvane.dat", dir.Path()});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    WriteFile(dir / "Data/Scripts/list.dat", "main t_system action_listener\n");
    WriteDemoActions(dir.Path());
    WriteFile(dir / "Data/Scripts/main.lua", kFadingMain);
    const PRunResult run =
        RunProgram(Binary("korvane"), {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.02",
                                       "--seed", "7", "--frames", "60", "--screenshot", dir / "before.png@25",
                                       "--screenshot", dir / "after.png@50", "--log", dir / "log.txt"});
    ASSERT_EQ(run.status, 0) << run.err;

    const PImage before = ReadPng(dir / "before.png");
    const PImage after = ReadPng(dir / "after.png");
    ASSERT_GT(before.width, 0);
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    // Every channel at half its value, rounded up.
    size_t lit = 0, wrong = 0;
    for (size_t i = 0; i < before.pixels.size(); i += 4)
    {
        lit += before.pixels[i] > 16 || before.pixels[i + 1] > 16 || before.pixels[i + 2] > 16;
        for (size_t k = 0; k < 3; ++k)
            wrong += after.pixels[i + k] != (before.pixels[i + k] + 1) / 2;
    }
    EXPECT_GT(lit, 1000u) << "the stars and the rock should show";
    EXPECT_EQ(wrong, 0u) << "channels not at half brightness 20 frames after SetFade(0.5)";
}
} // namespace
