// A scripted fight in a game directory of its own: the player's script fires a gun every few frames at an
// enemy standing in its path; the enemy's script writes down every "shot" it hears. Bullets explode where
// they hit, and the explosion's light and sprite show in the picture.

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

// A square of side 2 at the origin with a collision box around it.
std::string SquareGeometry(const std::string& name, float half)
{
    PGeometryFile file;
    file.root.name = name;
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (const auto& c : corners)
    {
        PVertex v;
        v.position = {c[0], c[1], 0.0f};
        v.normal = {0.0f, 0.0f, 1.0f};
        v.diffuse = 0xFFFFFFFFu;
        file.root.vertices.push_back(v);
    }
    file.root.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    file.root.boxes.push_back({{0, 0, 0, 0}, {half, half, 0.5f, 0}});
    CPFileWriter writer("geometry");
    WriteGeometryFile(file, writer);
    return Bytes(writer.GetBuffer());
}

// The end far away; one enemy standing at (0, -5).
std::string LevelFile()
{
    PLevelFile level;
    PLevelObject end;
    end.name = "endlevel";
    end.transform[0] = end.transform[5] = end.transform[10] = 1.0f;
    end.transform[7] = -110.0f;
    level.objects = {end};
    PSplineRecord formation;
    formation.header = "enemy-1-0-0-0-0";
    formation.segments.push_back({{0, -5, 0}, {0, -6, 0}, {0, -5.3f, 0}, {0, -5.6f, 0}});
    level.splines = {formation};
    CPFileWriter writer("level");
    WriteLevelFile(writer, level);
    return Bytes(writer.GetBuffer());
}

const char kMain[] = R"lua(
InitLevel("fight.lvl")
StartLevel()
local t = 0
while t < 2 do
    Update()
    t = t + GetDeltaTime()
end
StopLevel()
KillAllTasks()
Update()
)lua";

// Puts the ship at the origin and fires the gun from its nose straight down the screen every fifth frame.
const char kPlayer[] = R"lua(
local ship
local frame = 0
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" then
            ship = StringToPointer(GetCurrentParams(globalObject))
            SetPTransformation(ship, 0, 0, 0, 0, 0, 0)
        elseif command == "delete_object" then
            Release(StringToPointer(GetCurrentParams(globalObject)))
            ship = nil
        elseif command == "level_move" and ship then
            if math.mod(frame, 5) == 0 then Shot("gun", ship, 0, -1, 0, 0, -1, 0) end
            frame = frame + 1
        end
    end
    Update()
end
)lua";

// Writes its own reference when it comes into play, then every "shot" with its parameters.
const char kEnemy[] = R"lua(
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" or command == "shot" then
            local out = io.open("enemy.txt", "a")
            out:write(command, " ", table.concat({GetCurrentParams(globalObject)}, " "), "\n")
            out:close()
        elseif command == "delete_object" then
            Release(StringToPointer(GetCurrentParams(globalObject)))
        end
    end
    Update()
end
)lua";

void MakeGame(const CPScratchDir& dir)
{
    for (const char* folder : {"Data/Meshes", "Data/Levels", "Data/Scripts", "Data/Effects", "Data/Textures"})
        MakeDirs(dir / folder);
    WriteFile(dir / "Data/Meshes/enemy.geo", SquareGeometry("enemy", 1.0f));
    WriteFile(dir / "Data/Meshes/player.geo", SquareGeometry("player", 0.5f));
    WriteFile(dir / "Data/Meshes/bolt.geo", SquareGeometry("bolt", 0.1f));
    const std::string keys = "effectfile = flat.fx\ntexturefile1 = black.tga\n";
    WriteFile(dir / "Data/Meshes/enemy.rdf", "geometry = enemy.geo\n[enemy]\nscript = enemy\n" + keys);
    WriteFile(dir / "Data/Meshes/player.rdf", "geometry = player.geo\n[player]\nscript = player\n" + keys);
    WriteFile(dir / "Data/Meshes/bolt.rdf", "geometry = bolt.geo\n[bolt]\n" + keys);
    WriteFile(dir / "Data/Effects/flat.fx",
              "texture tex0;\ntechnique Flat { pass P0 { Lighting = FALSE;\n"
              "Texture[0] = <tex0>; ColorOp[0] = Modulate; ColorArg1[0] = Texture;\n"
              "ColorArg2[0] = Diffuse; } }\n");
    // Explosion quads face the camera or away from it, as their corners' order and the turn of the
    // explosion make them: their effect draws both sides.
    WriteFile(dir / "Data/Effects/light.fx",
              "texture tex0;\ntechnique Light { pass P0 { Lighting = FALSE; CullMode = None;\n"
              "Texture[0] = <tex0>; ColorOp[0] = Modulate; ColorArg1[0] = Texture;\n"
              "ColorArg2[0] = Diffuse; } }\n");
    WriteFile(dir / "Data/Effects/stars.fx", ReadFile(dir / "Data/Effects/flat.fx"));
    WriteFile(dir / "Data/Effects/simple.fx", "technique t { pass p { } }\n");
    // 1 x 1 uncompressed 32-bit TGAs: opaque white (the explosion) and black (everything else).
    WriteFile(dir / "Data/Textures/boom.tga", EncodeTga(1, 1, {0xFFFFFFFFu}));
    for (const char* name : {"black.tga", "error.tga", "star_small_.tga"})
        WriteFile(dir / ("Data/Textures/" + std::string(name)), EncodeTga(1, 1, {0xFF000000u}));
    WriteFile(dir / "Data/Levels/fight.lvl", LevelFile());
    // The gun's bullets explode into a big white sprite that lasts 0.5 s.
    WriteFile(dir / "Data/weapons.dat", "gun simple bolt;enemy;20;1.5;boom;none\n"
                                        "boom s_explosion boom.tga;1;1;2;1.5;1;0;0;1,1,1;none\n");
    WriteFile(dir / "Data/particles.dat", "gib1 boom.tga flat.fx\n");
    WriteFile(dir / "Data/Scripts/list.dat", "main t_system\nplayer t_level\nenemy t_level\n");
    WriteDemoActions(dir.Path());
    WriteFile(dir / "Data/Scripts/main.lua", kMain);
    WriteFile(dir / "Data/Scripts/player.lua", kPlayer);
    WriteFile(dir / "Data/Scripts/enemy.lua", kEnemy);
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

TEST(Combat, BulletsHitTheEnemyWhoseScriptHearsShotWithTheRightText)
{
    CPScratchDir dir;
    MakeGame(dir);
    const PRunResult run =
        RunProgram(Binary("korvane"),
                   {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.02", "--seed", "1",
                    "--log", dir / "log.txt", "--screenshot", dir / "shot.png@30"},
                   "", {}, 120);
    const std::string log = ReadFile(dir / "log.txt");
    ASSERT_EQ(run.status, 0) << run.err << log;
    EXPECT_THAT(log, Not(HasSubstr("Ошибка"))) << log;
    EXPECT_THAT(log, Not(HasSubstr("неудаленный объект"))) << log;

    std::istringstream in(ReadFile(dir / "enemy.txt"));
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(Words(line));
    ASSERT_GE(lines.size(), 2u) << ReadFile(dir / "enemy.txt");
    ASSERT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[0][0], "add_object");
    const std::string enemy = lines[0][1];
    // A shot every 5 frames of 0.02 s for 2 s, each reaching the enemy 4 units away within 0.2 s.
    EXPECT_GE(lines.size(), 18u);
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], (std::vector<std::string>{"shot", enemy, enemy, "1.500000", "enemy"}));

    // After 30 frames (scroll about -0.6) explosions stand where the bullets hit, 0.4 units into the enemy's
    // box: white squares of half-size 1.5 turned at random about (0, -4.6), whose inner circle reaches
    // beyond the black enemy. Everything else in the picture is black.
    const std::string png = ReadFile(dir / "shot.png");
    PImage image;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), image));
    auto bright = [&](double x, double y)
    {
        const double scroll = -0.58;
        const double halfHeight = 14.5 * std::tan(1.0995574 / 2);
        const double halfWidth = halfHeight * image.width / image.height;
        const int px = static_cast<int>((x / halfWidth + 1) / 2 * image.width);
        const int py = static_cast<int>(((y - scroll) / halfHeight + 1) / 2 * image.height);
        const uint8_t* p = &image.pixels[(static_cast<size_t>(py) * image.width + px) * 4];
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    EXPECT_TRUE(bright(0.5, -3.3)) << "an explosion";
    EXPECT_FALSE(bright(4, -4.6)) << "nothing there";
}
} // namespace
