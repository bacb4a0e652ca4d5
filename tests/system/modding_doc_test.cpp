// The walk-through of docs/modding.md done as a modder does it, from the page's own files: the fenced blocks
// marked "file=NAME", the lines it appends with `echo '...' >> FILE` and its `sed` edit of main.lua. A copy of
// the demo game is unpacked, the new enemy and level are built with the tools, the game is repacked and the
// packed game is played headless until the new enemy is in play.

#include "tests/system/SystemTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace systemtest;

namespace
{
struct PWalkThrough
{
    std::map<std::string, std::string> files;                   // name -> text of its fenced block
    std::vector<std::pair<std::string, std::string>> appends;    // file -> line
    std::vector<std::pair<std::string, std::string>> mainEdits;  // sed: old -> new text of main.lua
};

PWalkThrough ReadWalkThrough(const std::string& page)
{
    PWalkThrough walk;
    const std::regex fence("^```[a-z]* file=(\\S+)$");
    const std::regex append("^    echo '(.*)' >> (\\S+)$");
    const std::regex edit("^    sed -i 's/([^/]*)/([^/]*)/' Data/Scripts/main\\.lua$");
    std::istringstream lines(page);
    std::string line;
    std::string* block = nullptr;
    std::smatch match;
    while (std::getline(lines, line))
    {
        if (block)
        {
            if (line.starts_with("```"))
                block = nullptr;
            else
                *block += line + "\n";
        }
        else if (std::regex_match(line, match, fence))
            block = &walk.files[match[1]];
        else if (std::regex_match(line, match, append))
            walk.appends.emplace_back(match[2], match[1]);
        else if (std::regex_match(line, match, edit))
            walk.mainEdits.emplace_back(match[1], match[2]);
    }
    return walk;
}

void Tool(const std::string& name, const std::vector<std::string>& args)
{
    const PRunResult run = RunProgram(Binary(name), args);
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
}

TEST(ModdingDoc, TheWalkThroughMakesAPlayableLevelWithANewEnemy)
{
    const PWalkThrough walk = ReadWalkThrough(ReadFile(std::string(KORVANE_SOURCE_DIR) + "/docs/modding.md"));
    for (const char* name : {"stinger.obj", "Data/Meshes/stinger.rdf", "Data/Scripts/stinger.lua", "stingers.txt"})
        ASSERT_EQ(walk.files.count(name), 1u) << "the page gives no " << name;
    ASSERT_EQ(walk.appends.size(), 2u);
    ASSERT_EQ(walk.mainEdits.size(), 1u);

    // 1. A copy of the game, unpacked.
    CPScratchDir scratch;
    const std::string game = scratch / "mymod";
    std::filesystem::copy(std::string(KORVANE_BINARY_DIR) + "/game", game,
                          std::filesystem::copy_options::recursive);
    Tool("korvane-pack", {"extract", game + "/korvane.dat", game});
    std::filesystem::remove(game + "/korvane.dat");

    // 2 ... 6: the page's files, the tools, the appended lines.
    for (const auto& [name, text] : walk.files)
        WriteFile(game + "/" + name, text);
    Tool("korvane-mesh", {"build", game + "/stinger.obj", game + "/Data/Meshes/stinger.geo"});
    for (const auto& [name, text] : walk.appends)
    {
        ASSERT_TRUE(FileExists(game + "/" + name)) << name;
        WriteFile(game + "/" + name, ReadFile(game + "/" + name) + text + "\n");
    }
    Tool("korvane-level", {"build", game + "/stingers.txt", game + "/Data/Levels/stingers.lev"});

    // 7. main.lua plays the new level.
    std::string main = ReadFile(game + "/Data/Scripts/main.lua");
    const std::string& from = walk.mainEdits[0].first;
    const size_t at = main.find(from);
    ASSERT_NE(at, std::string::npos) << "main.lua has no " << from;
    main.replace(at, from.size(), walk.mainEdits[0].second);
    WriteFile(game + "/Data/Scripts/main.lua", main);

    // 8. Packed again without the sounds and the music; the archive alone then holds the new files.
    MakeDirs(scratch / "pack");
    std::filesystem::copy(game + "/Data", scratch / "pack/Data", std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(scratch / "pack/Data/Sounds");
    std::filesystem::remove_all(scratch / "pack/Data/Music");
    Tool("korvane-pack", {"pack", scratch / "pack/Data", game + "/korvane.dat"});
    for (const char* loose : {"Data/Meshes", "Data/Scripts", "Data/Levels", "Data/enemies.dat"})
        std::filesystem::remove_all(game + "/" + loose);
    const PRunResult list = RunProgram(Binary("korvane-pack"), {"list", game + "/korvane.dat"});
    ASSERT_EQ(list.status, 0) << list.err;
    for (const char* key : {"data\\meshes\\stinger.geo", "data\\meshes\\stinger.rdf", "data\\scripts\\stinger.lua",
                            "data\\levels\\stingers.lev"})
        EXPECT_NE(list.out.find(key), std::string::npos) << key;

    // The title plays the new level behind the menu; by frame 400 the stingers and their bolts are in play.
    const PRunResult run = RunProgram(Binary("korvane"),
                                      {"--data", game, "--headless", "--start", "--fixed-dt", "0.016666", "--seed",
                                       "1", "--frames", "420", "--screenshot", scratch / "check.png@400", "--log",
                                       "-"},
                                      "", {}, 300);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream log(run.err);
    for (std::string line; std::getline(log, line);)
        if (line.find("нализ скрипта") == std::string::npos)
            EXPECT_TRUE(line.find("stinger") == std::string::npos && line.find("Ошибка") == std::string::npos &&
                        line.find("rror") == std::string::npos)
                << line;

    // The stingers are orange and their bolts red: the demo's title, menu and blue sky have no such pixels.
    const PImage shot = ReadPng(scratch / "check.png");
    int orange = 0;
    for (size_t i = 0; i + 3 < shot.pixels.size(); i += 4)
    {
        const uint8_t* p = &shot.pixels[i];
        if (p[0] > 150 && p[1] < 130 && p[2] < 90 && p[0] > p[1] + 60)
            ++orange;
    }
    EXPECT_GT(orange, 100) << "no stinger in sight";
}
} // namespace
