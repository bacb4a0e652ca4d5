// A level played in a game directory as a modder makes it: a level file with scenery, a bonus, two enemy
// formations and the end marker, geometry and definitions for them and for the player's ship, and scripts
// that start the level, hear what it tells them and write it down. The run ends by itself.

#include "SystemTest.h"

#include "files/FileWriter.h"
#include "game/LevelFile.h"
#include "Render/Device/ImageLoad.h"
#include "resources/Mesh.h"

#include <gmock/gmock.h>

#include <cmath>
#include <sstream>

using namespace systemtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
std::string Bytes(const std::vector<uint8_t>& buffer)
{
    return std::string(buffer.begin(), buffer.end());
}

// A white square of side 2 at the origin, seen from both sides, with a collision box around it.
std::string SquareGeometry(const std::string& name)
{
    PGeometryFile file;
    file.root.name = name;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners)
    {
        PVertex v;
        v.position = {c[0], c[1], 0.0f};
        v.normal = {0.0f, 0.0f, 1.0f};
        v.diffuse = 0xFFFFFFFFu;
        v.tex0 = {0.5f, 0.5f};
        file.root.vertices.push_back(v);
    }
    file.root.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    file.root.boxes.push_back({{0, 0, 0, 0}, {1, 1, 0.5f, 0}});
    CPFileWriter writer("geometry");
    WriteGeometryFile(file, writer);
    return Bytes(writer.GetBuffer());
}

// A white square of side 2 at the origin like SquareGeometry, but made of `tiles` x `tiles` small squares of
// four vertices each.
std::string TiledSquareGeometry(const std::string& name, int tiles)
{
    PGeometryFile file;
    file.root.name = name;
    const float side = 2.0f / static_cast<float>(tiles);
    for (int row = 0; row < tiles; ++row)
        for (int column = 0; column < tiles; ++column)
        {
            const auto first = static_cast<uint16_t>(file.root.vertices.size());
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (const auto& c : corners)
            {
                PVertex v;
                v.position = {-1.0f + (static_cast<float>(column) + c[0]) * side,
                              -1.0f + (static_cast<float>(row) + c[1]) * side, 0.0f};
                v.normal = {0.0f, 0.0f, 1.0f};
                v.diffuse = 0xFFFFFFFFu;
                v.tex0 = {0.5f, 0.5f};
                file.root.vertices.push_back(v);
            }
            for (int i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2})
                file.root.indices.push_back(static_cast<uint16_t>(first + i));
        }
    file.root.boxes.push_back({{0, 0, 0, 0}, {1, 1, 0.5f, 0}});
    CPFileWriter writer("geometry");
    WriteGeometryFile(file, writer);
    return Bytes(writer.GetBuffer());
}

// The file transform the level turns into a move to (x, y): the loader turns scenery half round about X
// after the file's transform, so the file holds the move followed by that half turn.
PLevelObject PlacedAt(const std::string& name, float x, float y)
{
    PLevelObject object;
    object.name = name;
    const PMatrix world = MatrixTranslation(x, y, 0.0f) * MatrixRotationQuaternion(PQuaternion{1, 0, 0, 0});
    MatrixToFileColumns(world, object.transform);
    return object;
}

// A straight path from a to b as the player sees it (the file mirrors X).
PSplineRecord Formation(const std::string& header, PVector3 a, PVector3 b)
{
    auto stored = [](PVector3 p) { return PSplinePoint{-p.x, p.y, p.z}; };
    PSplineRecord record;
    record.header = header;
    record.segments.push_back(
        {stored(a), stored(b), stored(Vec3Lerp(a, b, 1.0f / 3.0f)), stored(Vec3Lerp(a, b, 2.0f / 3.0f))});
    return record;
}

std::string LevelFile()
{
    PLevelFile level;
    level.hasLight = true;
    level.lightCount = 1;
    level.light.colour = 0xFFFFFF;
    level.light.transform[0] = level.light.transform[5] = level.light.transform[10] = 1.0f;
    PLevelObject end;
    end.name = "endlevel";
    end.transform[7] = -16.0f; // the scroll stops at -6
    level.objects = {PlacedAt("crate", 0, -8), PlacedAt("bonus_armor", 0, 0.6f), end};
    // Two clones 2 apart flying 8 units at 2 units/s, and one flying 8 units at 1 unit/s: still in play
    // when the end is reached.
    level.splines = {Formation("enemy-2-2-2-0-0", {2, -3, 0}, {2, -11, 0}),
                     Formation("enemy-1-0-1-1-0", {-3, -4, 0}, {-3, -12, 0})};
    CPFileWriter writer("level");
    WriteLevelFile(writer, level);
    return Bytes(writer.GetBuffer());
}

// Starts the level, keeps the time of what it hears, and when the level has ended asks the other scripts
// for their reports, writes its own and ends the game. It gives up after 20 s of game time.
const char kMain[] = R"lua(
InitLevel("demo.lvl")
StartLevel()
local t = 0
local heard = {}
local function Finish()
    SendCommandByName("player", "report", "")
    SendCommandByName("enemy", "report", "")
    Update()
    Update()
    io.output("main.txt")
    io.write(table.concat(heard, "\n"), "\n")
    io.close()
    StopLevel()
    KillAllTasks()
    Update()
end
while true do
    while SetNextCommand(globalObject) do
        table.insert(heard, string.format("%s %.2f", GetCurrentCommand(globalObject), t))
        if GetCurrentCommand(globalObject) == "end_level" then Finish() end
    end
    if t > 20 then
        table.insert(heard, "timeout")
        Finish()
    end
    Update()
    t = t + GetDeltaTime()
end
)lua";

// Puts the ship at the origin when it comes into play; counts the steps of "level_move" by their text and
// keeps the bonuses.
const char kPlayer[] = R"lua(
local moves = {}
local order = {}
local bonuses = {}
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" then
            SetPTransformation(StringToPointer(GetCurrentParams(globalObject)), 0, 0, 0, 0, 0, 0)
        elseif command == "delete_object" then
            Release(StringToPointer(GetCurrentParams(globalObject)))
        elseif command == "level_move" then
            local step = GetCurrentParams(globalObject)
            if not moves[step] then table.insert(order, step) moves[step] = 0 end
            moves[step] = moves[step] + 1
        elseif command == "bonus" then
            table.insert(bonuses, table.concat({GetCurrentParams(globalObject)}, " "))
        elseif command == "report" then
            io.output("player.txt")
            for _, step in ipairs(order) do io.write("level_move ", step, " x", moves[step], "\n") end
            for _, bonus in ipairs(bonuses) do io.write("bonus ", bonus, "\n") end
            io.close()
        end
    end
    Update()
end
)lua";

// One script for every clone: numbers the clones as they come into play and keeps the time of each event.
const char kEnemy[] = R"lua(
local t = 0
local ids = {}
local count = 0
local lines = {}
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local object = GetCurrentParams(globalObject)
        if command == "report" then
            io.output("enemy.txt")
            io.write(table.concat(lines, "\n"), "\n")
            io.close()
        elseif object then
            if not ids[object] then count = count + 1 ids[object] = count end
            table.insert(lines, string.format("%s %d %.2f", command, ids[object], t))
            if command == "delete_object" then Release(StringToPointer(object)) end
        end
    end
    Update()
    t = t + GetDeltaTime()
end
)lua";

void MakeGame(const CPScratchDir& dir)
{
    for (const char* folder : {"Data/Meshes", "Data/Levels", "Data/Scripts", "Data/Effects", "Data/Textures"})
        MakeDirs(dir / folder);
    WriteDemoActions(dir.Path());
    const char* names[] = {"crate", "bonus_armor", "enemy", "player"};
    for (const char* name : names)
        WriteFile(dir / ("Data/Meshes/" + std::string(name) + ".geo"), SquareGeometry(name));
    const std::string keys = "effectfile = flat.fx\ntexturefile1 = error.tga\n";
    WriteFile(dir / "Data/Meshes/crate.rdf", "geometry = crate.geo\n[crate]\n" + keys);
    WriteFile(dir / "Data/Meshes/bonus_armor.rdf", "geometry = bonus_armor.geo\n[bonus_armor]\n" + keys);
    WriteFile(dir / "Data/Meshes/enemy.rdf", "geometry = enemy.geo\n[enemy]\nscript = enemy\n" + keys);
    WriteFile(dir / "Data/Meshes/player.rdf", "geometry = player.geo\n[player]\nscript = player\n" + keys);
    WriteFile(dir / "Data/Effects/flat.fx",
              "texture tex0;\ntechnique Flat { pass P0 { Lighting = FALSE;\n"
              "Texture[0] = <tex0>; ColorOp[0] = Modulate; ColorArg1[0] = Texture;\n"
              "ColorArg2[0] = Diffuse; } }\n");
    // The stars get an effect that binds their texture: without one they would be drawn with whatever texture
    // an earlier effect left on the first stage (white, in the order of the frame's effects).
    WriteFile(dir / "Data/Effects/stars.fx", ReadFile(dir / "Data/Effects/flat.fx"));
    WriteFile(dir / "Data/Effects/simple.fx", "technique t { pass p { } }\n");
    WriteFile(dir / "Data/Effects/test.fx", "technique t { pass p { } }\n");
    // 1 x 1 uncompressed 32-bit TGAs: one opaque white pixel, and a black one for the stars, which stay out
    // of the picture.
    WriteFile(dir / "Data/Textures/error.tga", EncodeTga(1, 1, {0xFFFFFFFFu}));
    WriteFile(dir / "Data/Textures/star_small_.tga", EncodeTga(1, 1, {0xFF000000u}));
    WriteFile(dir / "Data/Levels/demo.lvl", LevelFile());
    WriteFile(dir / "Data/Scripts/list.dat", "main t_system\nplayer t_level\nenemy t_level\n");
    WriteFile(dir / "Data/Scripts/main.lua", kMain);
    WriteFile(dir / "Data/Scripts/player.lua", kPlayer);
    WriteFile(dir / "Data/Scripts/enemy.lua", kEnemy);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The time at the end of a line "... <time>".
double TimeOf(const std::string& line)
{
    return std::stod(line.substr(line.rfind(' ') + 1));
}

// Whether the picture is white at the point (x, y) of the play field, with the scroll at -1 (20 frames of
// 0.05 s).
bool IsBright(const PImage& image, double x, double y)
{
    // The game camera: 63 degrees tall from 14.5 above the scroll position, +Y down the picture.
    const double halfHeight = 14.5 * std::tan(1.0995574 / 2);
    const double halfWidth = halfHeight * image.width / image.height;
    const int px = static_cast<int>((x / halfWidth + 1) / 2 * image.width);
    const int py = static_cast<int>(((y + 1.0) / halfHeight + 1) / 2 * image.height);
    const uint8_t* p = &image.pixels[(static_cast<size_t>(py) * image.width + px) * 4];
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

TEST(Level, ScriptsHearTheLevelFromStartToEnd)
{
    CPScratchDir dir;
    MakeGame(dir);
    const PRunResult run =
        RunProgram(Binary("korvane"),
                   {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.05", "--seed", "1",
                    "--log", dir / "log.txt", "--screenshot", dir / "shot.png@20"},
                   "", {}, 120);
    const std::string log = ReadFile(dir / "log.txt");
    ASSERT_EQ(run.status, 0) << run.err << log;
    // The scripts ran without errors, and the level left nothing behind at exit.
    EXPECT_THAT(log, Not(HasSubstr("Ошибка"))) << log;
    EXPECT_THAT(log, Not(HasSubstr("неудаленный объект"))) << log;

    // The player: the step every frame until the end is reached, then a step of 0; the bonus under the ship
    // once.
    const std::vector<std::string> player = Lines(ReadFile(dir / "player.txt"));
    ASSERT_EQ(player.size(), 3u) << ReadFile(dir / "player.txt");
    // 6 s of scrolling at 0.05 s a frame.
    EXPECT_THAT(player[0], ::testing::StartsWith("level_move -0.050000 x"));
    EXPECT_NEAR(std::stoi(player[0].substr(player[0].find('x') + 1)), 120, 1);
    EXPECT_THAT(player[1], ::testing::StartsWith("level_move -0.000000 x"));
    EXPECT_EQ(player[2], "bonus bonus_armor 0.000000 0.600000 0.000000");

    // The clones come into play at once (their paths start within reach) and leave at the ends of their
    // paths: the second clone of the fast formation (2 units ahead) after 3 s, the first after 4 s, the slow
    // one after 8 s.
    const std::vector<std::string> enemy = Lines(ReadFile(dir / "enemy.txt"));
    ASSERT_EQ(enemy.size(), 6u) << ReadFile(dir / "enemy.txt");
    EXPECT_EQ(enemy[0], "add_object 1 0.00");
    EXPECT_EQ(enemy[1], "add_object 2 0.00");
    EXPECT_EQ(enemy[2], "add_object 3 0.00");
    const struct
    {
        const char* event;
        double time;
    } leaving[] = {{"delete_object 2", 3.0}, {"delete_object 1", 4.0}, {"delete_object 3", 8.0}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_THAT(enemy[3 + i], ::testing::StartsWith(leaving[i].event));
        EXPECT_NEAR(TimeOf(enemy[3 + i]), leaving[i].time, 0.11) << enemy[3 + i];
    }

    // The end is reached after 6 s, but "end_level" waits for the slow formation, and comes once.
    const std::vector<std::string> main = Lines(ReadFile(dir / "main.txt"));
    ASSERT_EQ(main.size(), 1u) << ReadFile(dir / "main.txt");
    EXPECT_THAT(main[0], ::testing::StartsWith("end_level "));
    EXPECT_NEAR(TimeOf(main[0]), 8.05, 0.11);

    // After 20 frames (scroll -1): the crate at (0, -8) near the top of the picture, the slow enemy at
    // (-3, -5) left of the centre, drawn where the level put them; most of the picture is background.
    const std::string png = ReadFile(dir / "shot.png");
    PImage image;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), image));
    auto bright = [&](double x, double y) { return IsBright(image, x, y); };
    EXPECT_TRUE(bright(0, -8)) << "the crate";
    EXPECT_TRUE(bright(-3, -5)) << "the slow enemy";
    EXPECT_TRUE(bright(2, -5)) << "a clone of the fast formation";
    EXPECT_TRUE(bright(0, 0)) << "the player";
    EXPECT_FALSE(bright(5, 3)) << "nothing there";
}

TEST(Level, SceneryOfMoreVerticesThanOneMergedBlockHoldsIsDrawn)
{
    // A square of 14400 vertices (more than one merged block of the level takes) beside the small crate.
    const struct
    {
        const char* name;
        double x, y;
    } scenery[] = {{"crate", 5, 3}, {"big", -5, 3}};
    CPScratchDir dir;
    MakeGame(dir);
    WriteFile(dir / "Data/Meshes/big.geo", TiledSquareGeometry("big", 60));
    WriteFile(dir / "Data/Meshes/big.rdf",
              "geometry = big.geo\n[big]\neffectfile = flat.fx\ntexturefile1 = error.tga\n");
    PLevelFile level;
    PLevelObject end;
    end.name = "endlevel";
    end.transform[7] = -16.0f;
    level.objects = {end};
    for (const auto& s : scenery)
        level.objects.push_back(PlacedAt(s.name, static_cast<float>(s.x), static_cast<float>(s.y)));
    CPFileWriter writer("level");
    WriteLevelFile(writer, level);
    WriteFile(dir / "Data/Levels/demo.lvl", Bytes(writer.GetBuffer()));

    const PRunResult run =
        RunProgram(Binary("korvane"),
                   {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.05", "--seed", "1",
                    "--frames", "22", "--log", dir / "log.txt", "--screenshot", dir / "shot.png@20"},
                   "", {}, 120);
    ASSERT_EQ(run.status, 0) << run.err << ReadFile(dir / "log.txt");
    const std::string png = ReadFile(dir / "shot.png");
    PImage image;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), image));
    for (const auto& s : scenery)
        EXPECT_TRUE(IsBright(image, s.x, s.y)) << s.name;
    EXPECT_FALSE(IsBright(image, 0, -4)) << "nothing there";
}
} // namespace
