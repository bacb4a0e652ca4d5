// The engine's folders stand on floors (CONVENTIONS.md): an #include may reach its own floor or a lower one,
// never a higher one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
// Lowest first. Tools and tests stand on top of everything and are not checked.
// clang-format off
const std::map<std::string, int> kFloors = {
    {"core", 0},
    {"platform", 1}, {"files", 1},
    {"resources", 2}, {"scene", 2}, {"Render", 2},
    {"script", 3},
    {"game", 4}, {"particles", 4}, {"ui", 4}, {"Input", 4}, {"Sound", 4},
    {"app", 5},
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

TEST(Layering, NoIncludeClimbsAboveItsFloor)
{
    const std::vector<PInclude> includes = EngineIncludes();
    ASSERT_GT(includes.size(), 100u) << "the engine's sources were not found under " << KORVANE_SOURCE_DIR;

    for (const PInclude& include : includes)
    {
        const std::string from = FolderOf(include.file);
        const std::string to = FolderOf(include.include);
        const auto target = kFloors.find(to);
        if (include.include.find('/') == std::string::npos || target == kFloors.end())
        {
            ADD_FAILURE() << include.file << ":" << include.line << ": #include \"" << include.include
                          << "\" is not a path from the repository root into an engine folder";
            continue;
        }
        if (target->second > kFloors.at(from))
            ADD_FAILURE() << include.file << ":" << include.line << ": #include \"" << include.include
                          << "\" climbs from " << from << "/ (floor " << kFloors.at(from) << ") to " << to
                          << "/ (floor " << target->second << ")";
    }
}
} // namespace
