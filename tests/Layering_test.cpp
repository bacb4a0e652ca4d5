// The engine's folders stand on floors (CONVENTIONS.md): an #include may reach its own floor or a lower one,
// never a higher one; two folders of one floor don't include each other both ways; a folder's subfolder is
// included only from that folder; a folder with a front door is entered from outside only through it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{
// Lowest first. Tools and tests stand on top of everything and are not checked. The renderer, the scene and
// the resource readers stand one above the other: the renderer draws what it is handed through
// Render/Drawable.h, a render object holds its material and vertex effects, the loader builds render objects.
// clang-format off
const std::map<std::string, int> kFloors = {
    {"core", 0},
    {"platform", 1}, {"files", 1},
    {"Render", 2},
    {"scene", 3},
    {"resources", 4},
    {"script", 5},
    {"game", 6}, {"particles", 6}, {"ui", 6}, {"Input", 6}, {"Sound", 6},
    {"app", 7},
};

// The headers other folders may include from a folder that has a front door, each with what it offers them.
// The folder's other headers are its own helpers: they may change without a thought for anyone outside.
const std::map<std::string, std::map<std::string, const char*>> kFrontDoors = {
    {"Render",
     {
         {"Render/PRender.h", "the renderer: the task, its render groups, lights, fade and screenshots"},
         {"Render/Camera.h", "the cameras a render group is drawn with"},
         {"Render/Material.h", "the materials every drawn piece has, and the manager that hands them out"},
         {"Render/RenderBlock.h", "the blocks that objects are put into to be drawn"},
         {"Render/Drawable.h", "what a block draws; the scene's render object implements it"},
         {"Render/Vertex.h", "the vertex that meshes are made of"},
         {"Render/VertexTransform.h", "the vector kernels a drawable fills its buffers with"},
         {"Render/VertexEffect.h", "the per-vertex animations a render object carries"},
         {"Render/Light.h", "the lights and gamma ramp the game and the interface hand over"},
     }},
};
// clang-format on

struct PInclude
{
    std::string file; // relative to the source folder, with '/'
    int line;
    std::string include;
};

std::vector<PInclude> EngineIncludes()
{
    const std::filesystem::path root = KORVANE_SOURCE_DIR;
    const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<PInclude> includes;
    for (const auto& [folder, floor] : kFloors)
    {
        if (!std::filesystem::is_directory(root / folder))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder))
        {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".c"))
                continue;
            std::ifstream in(entry.path());
            std::string text;
            int line = 0;
            while (std::getline(in, text))
            {
                ++line;
                std::smatch match;
                if (std::regex_search(text, match, quoted))
                    includes.push_back({std::filesystem::relative(entry.path(), root).generic_string(), line,
                                        match[1].str()});
            }
        }
    }
    return includes;
}

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.find('/'));
}

// What breaks the floors in `includes`, one message each: an include that is not a path into an engine
// folder, one that climbs to a higher floor, one into a subfolder (a folder's back end, as Render/Device/)
// from outside its folder, one from outside a folder with a front door to a header not in it, and two
// folders of one floor that include each other (named with one include of each direction).
std::vector<std::string> LayeringFaults(const std::vector<PInclude>& includes)
{
    std::vector<std::string> faults;
    // The first include seen from one folder into another of the same floor.
    std::map<std::pair<std::string, std::string>, const PInclude*> sideways;
    for (const PInclude& include : includes)
    {
        const std::string from = FolderOf(include.file);
        const std::string to = FolderOf(include.include);
        const std::string where =
            include.file + ":" + std::to_string(include.line) + ": #include \"" + include.include + "\"";
        const auto target = kFloors.find(to);
        if (include.include.find('/') == std::string::npos || target == kFloors.end())
        {
            faults.push_back(where + " is not a path from the repository root into an engine folder");
            continue;
        }
        const auto door = kFrontDoors.find(to);
        if (to != from && include.include.find('/', to.size() + 1) != std::string::npos)
            faults.push_back(where + " reaches into a subfolder of " + to + "/, which only " + to +
                             "/ may include");
        else if (to != from && door != kFrontDoors.end() && !door->second.count(include.include))
            faults.push_back(where + " is not one of the headers " + to +
                             "/ offers to other folders (tests/Layering_test.cpp lists them)");
        const int fromFloor = kFloors.at(from);
        if (target->second > fromFloor)
            faults.push_back(where + " climbs from " + from + "/ (floor " + std::to_string(fromFloor) +
                             ") to " + to + "/ (floor " + std::to_string(target->second) + ")");
        else if (target->second == fromFloor && to != from)
            sideways.try_emplace({from, to}, &include);
    }
    for (const auto& [pair, include] : sideways)
    {
        const auto back = sideways.find({pair.second, pair.first});
        if (back == sideways.end() || pair.first > pair.second)
            continue;
        const PInclude& other = *back->second;
        faults.push_back(pair.first + "/ and " + pair.second +
                         "/ stand on one floor and include each other: " + include->file + ":" +
                         std::to_string(include->line) + " includes \"" + include->include + "\", " +
                         other.file + ":" + std::to_string(other.line) + " includes \"" + other.include +
                         "\"");
    }
    return faults;
}

TEST(Layering, EveryEngineIncludeKeepsTheFloors)
{
    const std::vector<PInclude> includes = EngineIncludes();
    ASSERT_GT(includes.size(), 100u) << "the engine's sources were not found under " << KORVANE_SOURCE_DIR;
    for (const std::string& fault : LayeringFaults(includes))
        ADD_FAILURE() << fault;
}

TEST(Layering, FrontDoorsNameHeadersThatExist)
{
    const std::filesystem::path root = KORVANE_SOURCE_DIR;
    for (const auto& [folder, headers] : kFrontDoors)
        for (const auto& [header, offer] : headers)
            EXPECT_TRUE(std::filesystem::is_regular_file(root / header))
                << folder << "/'s front door names " << header << " (" << offer << "), which is not there";
}

TEST(Layering, FaultsNameTheIncludesThatMakeThem)
{
    const struct
    {
        const char* what;
        std::vector<PInclude> includes;
        std::vector<std::string> faults;
    } cases[] = {
        {"down and within a folder",
         {{"game/Shot.cpp", 3, "core/Math.h"}, {"game/Shot.cpp", 4, "game/Level.h"}},
         {}},
        {"one way along a floor", {{"game/Level.cpp", 9, "Sound/NAudio.h"}}, {}},
        {"a climb",
         {{"core/Log.cpp", 2, "script/LuaScript.h"}},
         {"core/Log.cpp:2: #include \"script/LuaScript.h\" climbs from core/ (floor 0) to script/ (floor " +
          std::to_string(kFloors.at("script")) + ")"}},
        {"no folder",
         {{"ui/Font.cpp", 5, "Font.h"}},
         {"ui/Font.cpp:5: #include \"Font.h\" is not a path from the repository root into an engine folder"}},
        {"a back end from its own folder",
         {{"Render/PRender.cpp", 13, "Render/Device/Device.h"},
          {"Render/Device/Device.cpp", 2, "Render/Device/DeviceImpl.h"}},
         {}},
        {"a back end from another folder",
         {{"game/Level.cpp", 14, "Render/Device/DeviceTypes.h"}},
         {"game/Level.cpp:14: #include \"Render/Device/DeviceTypes.h\" reaches into a subfolder of Render/, "
          "which only Render/ may include"}},
        {"a front door header from another folder",
         {{"game/Level.cpp", 15, "Render/Camera.h"}, {"scene/RenderObject.h", 17, "Render/Drawable.h"}},
         {}},
        {"a helper behind the front door from its own folder",
         {{"Render/Material.h", 8, "Render/Texture.h"}},
         {}},
        {"a helper behind the front door from another folder",
         {{"resources/RenderObjectLoader.cpp", 10, "Render/Texture.h"}},
         {"resources/RenderObjectLoader.cpp:10: #include \"Render/Texture.h\" is not one of the headers "
          "Render/ offers to other folders (tests/Layering_test.cpp lists them)"}},
        {"an unknown folder",
         {{"ui/Font.cpp", 6, "lua/lua.h"}},
         {"ui/Font.cpp:6: #include \"lua/lua.h\" is not a path from the repository root into an engine "
          "folder"}},
        {"a loop along a floor, named once with the first include of each way",
         {{"Sound/NSound.h", 8, "game/LaunchSound.h"},
          {"game/Level.cpp", 21, "Sound/NAudio.h"},
          {"game/Shot.cpp", 30, "Sound/NSound.h"},
          {"Sound/NSound.cpp", 2, "game/Level.h"}},
         {"Sound/ and game/ stand on one floor and include each other: Sound/NSound.h:8 includes "
          "\"game/LaunchSound.h\", game/Level.cpp:21 includes \"Sound/NAudio.h\""}},
        {"two loops",
         {{"Input/InputRecording.cpp", 4, "game/Level.h"},
          {"particles/ParticleScriptFunctions.cpp", 7, "game/Level.h"},
          {"game/GameScriptFunctions.cpp", 9, "Input/NInput.h"},
          {"game/Shot.cpp", 11, "particles/ParticlesManager.h"}},
         {"Input/ and game/ stand on one floor and include each other: Input/InputRecording.cpp:4 includes "
          "\"game/Level.h\", game/GameScriptFunctions.cpp:9 includes \"Input/NInput.h\"",
          "game/ and particles/ stand on one floor and include each other: game/Shot.cpp:11 includes "
          "\"particles/ParticlesManager.h\", particles/ParticleScriptFunctions.cpp:7 includes "
          "\"game/Level.h\""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LayeringFaults(c.includes), c.faults);
    }
}
} // namespace
