// Render objects in a game directory, as a modder makes them: geometry and animation built with the tools, a
// definition file, scripts that load, activate and walk the object and hear its events, and definitions
// that name files which are not there.

#include "SystemTest.h"

#include <gmock/gmock.h>

#include <sstream>

using namespace systemtest;
using ::testing::ElementsAre;

namespace
{
// ship (a triangle) > turret (a triangle) > barrel (a triangle).
const char kShipObj[] = "v -1 0 0\nv 1 0 0\nv 0 1 0\n"
                        "f 1 2 3\n"
                        "o turret\nf 1 2 3\n"
                        "o turret/barrel\nf 1 2 3\n";

// The turret swings and back in 0.2 s: a looping track plays up to its last-but-one key.
const char kTurretIdle[] = "track turret\n"
                           "key 0.1 ypr 0 0 0\n"
                           "key 0.1 ypr 30 0 0\n"
                           "key 0.1 ypr 0 0 0\n"
                           "key 0 ypr 0 0 0\n";

// A game directory with the ship's geometry and animation built by the tools, the effect and texture the
// definitions name, and the scripts.
void MakeGame(const CPScratchDir& dir, const std::string& list,
              const std::vector<std::pair<std::string, std::string>>& files)
{
    for (const char* folder :
         {"Data/Meshes", "Data/Animations", "Data/Scripts", "Data/Effects", "Data/Textures"})
        MakeDirs(dir / folder);
    WriteDemoActions(dir.Path());
    WriteFile(dir / "ship.obj", kShipObj);
    WriteFile(dir / "turret_idle.txt", kTurretIdle);
    PRunResult built =
        RunProgram(Binary("korvane-mesh"), {"build", dir / "ship.obj", dir / "Data/Meshes/ship.geo"});
    ASSERT_EQ(built.status, 0) << built.err;
    built = RunProgram(Binary("korvane-anim"),
                       {"build", dir / "turret_idle.txt", dir / "Data/Animations/turret_idle.anm"});
    ASSERT_EQ(built.status, 0) << built.err;
    WriteFile(dir / "Data/Effects/simple.fx", "technique t { pass p { } }\n");
    // A 1 x 1 uncompressed 32-bit TGA: one opaque white pixel.
    WriteFile(dir / "Data/Textures/error.tga", EncodeTga(1, 1, {0xFFFFFFFFu}));
    WriteFile(dir / "Data/Scripts/list.dat", list);
    for (const auto& [path, text] : files)
        WriteFile(dir / path, text);
}

PRunResult Korvane(const CPScratchDir& dir)
{
    return RunProgram(
        Binary("korvane"),
        {"--data", dir.Path(), "--start", "--headless", "--fixed-dt", "0.05", "--log", dir / "log.txt"}, "",
        {}, 60);
}

// The error and data-format records of the log ("[0] ...", "[1] ..."), one per line, without the two that
// say where the game data and the player's files are.
std::vector<std::string> Problems(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if ((line.rfind("[0] ", 0) == 0 || line.rfind("[1] ", 0) == 0) &&
            line.rfind("[1] Game data: ", 0) != 0 && line.rfind("[1] The player's files: ", 0) != 0)
            lines.push_back(line);
    return lines;
}

// Every object of the tree gets the effect and texture the game directory has, so the log holds only what
// the definition itself causes.
const char kShipDefinition[] = "geometry = ship.geo\n"
                               "[Ship]\neffectfile = simple.fx\ntexturefile1 = error.tga\n"
                               "script = ship\nanimation = idle,turret_idle.anm\n"
                               "// the track moves the turret, so its events go to the turret's script\n"
                               "[turret]\neffectfile = simple.fx\ntexturefile1 = error.tga\nscript = ship\n"
                               "[barrel]\neffectfile = simple.fx\ntexturefile1 = error.tga\n"
                               "vertexeffect = flick 2,100,200;fade 0.5\n";

// The object's script hands every event on to main and gives back the reference each activation lent it
// when its object is deactivated.
const char kShipScript[] = R"lua(
while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local text = GetCurrentParams(globalObject) or ""
        SendCommandByName("main", command, text)
        if command == "delete_object" then Release(StringToPointer(text)) end
    end
    Update()
end
)lua";

const char kWalkingMain[] = R"lua(
io.output("seen.txt")
local null = StringToPointer("0")
local ship = LoadRenderObject("ship.rdf", 10)
local turret = GetChildObject(ship, "turret")
local barrel = GetChildObject(ship, "barrel")
local function Name(object)
    if object == ship then return "ship" end
    if object == turret then return "turret" end
    if object == barrel then return "barrel" end
    if object == null then return "null" end
    return "unknown"
end
io.write("loaded ", Name(ship), "\n")
io.write("down ", Name(GetChildObject(ship, "ship")), " > ", Name(turret), " > ", Name(barrel),
         " > ", Name(GetChildObject(barrel, "turret")), "\n")
io.write("up ", Name(GetParentObject(barrel)), " < ", Name(GetParentObject(turret)), " < ",
         Name(GetParentObject(ship)), "\n")
local counts = {}
local function WaitFor(command, count)
    local frames = 0
    while (counts[command] or 0) < count and frames < 200 do
        Update()
        frames = frames + 1
        while SetNextCommand(globalObject) do
            local heard = GetCurrentCommand(globalObject)
            io.write(heard, " ", Name(StringToPointer(GetCurrentParams(globalObject) or "0")), "\n")
            counts[heard] = (counts[heard] or 0) + 1
        end
    end
end
ActivateObject(ship, 150)
WaitFor("animation_end", 2)
DeactivateObject(ship)
WaitFor("delete_object", 2)
io.close()
-- The last reference: the tree goes away over the next passes.
Release(ship)
for i = 1, 10 do Update() end
KillAllTasks()
Update()
)lua";

TEST(Scene, ScriptLoadsActivatesAndWalksAnObjectAndHearsItsEvents)
{
    CPScratchDir dir;
    MakeGame(dir, "main t_system action_listener\nship t_level\n",
             {{"Data/Meshes/ship.rdf", kShipDefinition},
              {"Data/Scripts/main.lua", kWalkingMain},
              {"Data/Scripts/ship.lua", kShipScript}});
    const PRunResult run = Korvane(dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // The child is activated before its parent, so the turret is announced first; each pass of the turret's
    // idle track ends with "animation_end".
    EXPECT_EQ(ReadFile(dir / "seen.txt"), "loaded ship\n"
                                          "down ship > turret > barrel > null\n"
                                          "up turret < ship < null\n"
                                          "add_object turret\n"
                                          "add_object ship\n"
                                          "animation_end turret\n"
                                          "animation_end turret\n"
                                          "delete_object turret\n"
                                          "delete_object ship\n");
    EXPECT_TRUE(FileExists(dir / "config.cfg"));
    const std::string log = ReadFile(dir / "log.txt");
    EXPECT_THAT(Problems(log),
                ElementsAre("[0] File - data\\game.dat not found",
                            "[0] Cannot read game archive korvane.dat: No such file or directory",
                            "[0] File - data\\enemies.dat not found",
                            // the game has no weapons, no particles and no fonts
                            "[0] File - data\\weapons.dat not found",
                            "[0] File - data\\particles.dat not found",
                            "[0] File - data\\fonts\\fonts.dat not found"))
        << log;
}

// Missing files and a bad effect: each loads as far as it can and the log says only what the engine says
// for them.
TEST(Scene, MissingFilesAndBadEffectsShowInTheLog)
{
    CPScratchDir dir;
    const char* main = R"lua(
io.output("seen.txt")
local null = StringToPointer("0")
local lost = LoadRenderObject("lost.rdf", 10)
io.write("lost ", tostring(lost == null), "\n")
local faulty = LoadRenderObject("faulty.rdf", 10)
io.write("faulty ", tostring(faulty ~= null), " ", tostring(GetChildObject(faulty, "barrel") ~= null), "\n")
ActivateObject(faulty, 150)
local placeholder = LoadRenderObject("gone.rdf", 10)
io.write("placeholder ", tostring(GetChildObject(placeholder, "turret") ~= null), "\n")
io.close()
Release(faulty)
Release(placeholder)
KillAllTasks()
Update()
)lua";
    const char* faulty = "geometry = ship.geo\n"
                         "[ship]\neffectfile = simple.fx\ntexturefile1 = error.tga\n"
                         "script = ghost\nanimation = idle,gone.anm\n"
                         "[turret]\neffectfile = simple.fx\ntexturefile1 = error.tga\n"
                         "[barrel]\neffectfile = simple.fx\ntexturefile1 = error.tga\n"
                         "vertexeffect = flick 2,100\n";
    MakeGame(dir, "main t_system action_listener\n",
             {{"Data/Meshes/lost.rdf", "geometry = nothing.geo\n[nothing]\nscript = main\n"},
              {"Data/Meshes/faulty.rdf", faulty},
              {"Data/Meshes/wrong.rdf", faulty},
              {"Data/Scripts/main.lua", main}});
    const PRunResult run = Korvane(dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "seen.txt"), "lost true\nfaulty true true\nplaceholder true\n");
    const std::string log = ReadFile(dir / "log.txt");
    EXPECT_THAT(
        Problems(log),
        ElementsAre("[0] File - data\\game.dat not found",
                    "[0] Cannot read game archive korvane.dat: No such file or directory",
                    "[0] File - data\\enemies.dat not found", "[0] File - data\\weapons.dat not found",
                    "[0] File - data\\particles.dat not found", "[0] File - data\\fonts\\fonts.dat not found",
                    // the geometry: none
                    "[0] File - data\\meshes\\nothing.geo not found",
                    "[0] Невозможно загрузить файл - Data\\Meshes\\nothing.geo",
                    // the barrel's keys come before the ship's: the vertex effect with two parameters
                    // is reported on channel 1; the missing animation file has the file layer's line
                    // alone; the missing script says nothing
                    "[1] Неправильное количество параметров для мерцания",
                    "[0] File - data\\animations\\gone.anm not found",
                    // the definition: wrong.rdf in its place
                    "[0] File - data\\meshes\\gone.rdf not found",
                    "[0] Невозможно загрузить файл - Data\\Meshes\\gone.rdf",
                    "[1] Неправильное количество параметров для мерцания",
                    "[0] File - data\\animations\\gone.anm not found"))
        << log;
}
} // namespace
