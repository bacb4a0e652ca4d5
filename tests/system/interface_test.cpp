// Interfaces as a player sees them: the demo's menu drawn from the layout of each screen width with texts in
// the font korvane-font made, and the in-game display after the player's state changed.

#include "SystemTest.h"

#include <gmock/gmock.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace systemtest;

namespace
{
struct PColour
{
    int r, g, b;
};

PColour At(const PImage& image, int x, int y)
{
    const size_t i = (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]};
}

// Pixels of the rectangle that are nearly white (text glyphs are white).
int WhitePixels(const PImage& image, int x0, int y0, int x1, int y1)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const PColour c = At(image, x, y);
            count += c.r > 200 && c.g > 200 && c.b > 200;
        }
    return count;
}

void WriteConfig(const std::string& dir, int width, int height)
{
    WriteFile(dir + "/config.cfg",
              "screenWidth = " + std::to_string(width) + "\nscreenHeight = " + std::to_string(height) + "\n");
}

TEST(InterfaceSystem, TheDemoMenuIsDrawnFromTheLayoutOfEachWidth)
{
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}})
    {
        SCOPED_TRACE(width);
        CPScratchDir dir;
        WriteFile(dir / "korvane.dat", ReadFile(Binary("game/korvane.dat")));
        WriteDemoActions(dir.Path());
        WriteConfig(dir.Path(), width, height);
        const PRunResult run =
            RunProgram(Binary("korvane"),
                       {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.05", "--seed", "1",
                        "--frames", "12", "--log", dir / "log.txt", "--screenshot", dir / "menu.png@10"},
                       "", {}, 120);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_THAT(run.out, ::testing::HasSubstr("main: screen menu"));
        const PImage image = ReadPng(dir / "menu.png");
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);

        // The first button ("new game") and its marker stand where the layout of this width puts them; the
        // layout scales with the width (260 x 32 pixels at 640).
        const std::string layout =
            ReadFile(Binary("content-data/Data/Interface/menu" + std::to_string(width) + ".int"));
        const auto rect = [&](const std::string& name)
        {
            const size_t at = layout.find("\n" + name + " ");
            EXPECT_NE(at, std::string::npos) << name;
            std::array<int, 4> r{};
            std::sscanf(layout.c_str() + at + name.size() + 2, "%d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3]);
            return r;
        };
        const auto [bx, by, buttonWidth, buttonHeight] = rect("new_game");
        const int w = width;
        const auto S = [w](int v) { return v * w / 640; };
        EXPECT_EQ(buttonWidth, S(260));
        EXPECT_EQ(buttonHeight, S(32));
        EXPECT_EQ(bx, (width - buttonWidth) / 2);
        // The button's own blue, where no glyph reaches: its left end.
        const PColour fill = At(image, bx + S(6), by + buttonHeight / 2);
        EXPECT_NEAR(fill.r, 0x18, 3);
        EXPECT_NEAR(fill.g, 0x30, 3);
        EXPECT_NEAR(fill.b, 0x60, 3);
        // Its text, drawn over it.
        EXPECT_GT(WhitePixels(image, bx, by, bx + buttonWidth, by + buttonHeight), 60);
        const auto mark = rect("mark_new_game");
        const PColour marker = At(image, mark[0] + 5, mark[1] + 8);
        EXPECT_GT(marker.r, 200);
        EXPECT_GT(marker.g, 150);
        const auto second = rect("mark_scores"); // "continue" can't be chosen without a level reached
        const PColour noMarker = At(image, second[0] + 5, second[1] + 8);
        EXPECT_LT(noMarker.r, 200) << "only the selected entry has the marker";
        EXPECT_THAT(ReadFile(dir / "log.txt"), ::testing::Not(::testing::HasSubstr("Невозможно")));
    }
}

TEST(InterfaceSystem, TheGameDisplayShowsArmourWeaponAndANegativeScore)
{
    CPScratchDir dir;
    std::filesystem::copy(Binary("content-data/Data"), dir / "Data",
                          std::filesystem::copy_options::recursive);
    WriteFile(dir / "Data/Scripts/list.dat", "main t_system\nhud_ui t_interface interface\n");
    WriteFile(dir / "Data/Scripts/main.lua", "local hud = CreateInterface('hud')\n"
                                             "ActivateInterface(hud)\n"
                                             "SetArmor(2.5)\n"
                                             "SetWeaponUpgrade(0)\n"
                                             "SetScore(-5.9)\n"
                                             "io.write('score ', GetScore(), '\\n')\n"
                                             "while true do\n"
                                             "    UpdateGameInterface(hud)\n"
                                             "    UpdateInterface(hud)\n"
                                             "    Update()\n"
                                             "end\n");
    WriteDemoActions(dir.Path());
    WriteConfig(dir.Path(), 640, 480);
    const PRunResult run = RunProgram(Binary("korvane"),
                                      {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.05",
                                       "--seed", "1", "--frames", "6", "--screenshot", dir / "hud.png@5"},
                                      "", {}, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, ::testing::HasSubstr("score -5\n"));
    const PImage image = ReadPng(dir / "hud.png");
    ASSERT_EQ(image.width, 640);

    // Slot i (from 1) of a row has its centre at x = 10 + (i - 1) * 20 + 8.
    const auto slot = [&](int row, int i) { return At(image, 10 + (i - 1) * 20 + 8, row + 8); };
    std::string armour;
    std::string weapon;
    std::string lives;
    for (int i = 1; i <= 5; ++i)
    {
        armour += slot(128, i).g > 150 ? 'F' : 'e';
        weapon += slot(80, i).r > 150 ? 'F' : 'e';
        if (i <= 3)
            lives += slot(32, i).r > 150 ? 'F' : 'e';
    }
    EXPECT_EQ(armour, "FFFee"); // 2.5: slots 1 to 3 full
    EXPECT_EQ(weapon, "Feeee"); // upgrade 0: one slot
    EXPECT_EQ(lives, "eee");    // no life yet
    // The score, "-00005" in white at (490, 32).
    EXPECT_GT(WhitePixels(image, 488, 30, 600, 56), 40);
}
} // namespace
