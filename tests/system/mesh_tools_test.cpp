// korvane-mesh and korvane-anim as a modder runs them: build, dump, rebuild, and meet bad input.

#include "tests/system/SystemTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace systemtest;

namespace
{
// The shared OBJ source has four vertices, the third with a colour after its position, two texture
// coordinates and one normal. It also has an o object Hull with one triangle using all three index
// kinds, and a g group Fin with a four-corner face.
const char kShipObj[] = "# a ship in two parts\n"
                        "mtllib ship.mtl\n"
                        "v -1 0 0\n"
                        "v 1 0 0\n"
                        "v 0 2 0 1 0 0\n"
                        "v 0 0 1\n"
                        "vt 0 0\n"
                        "vt 1 1\n"
                        "vn 0 0 1\n"
                        "o Hull\n"
                        "usemtl metal\n"
                        "f 1/1/1 2/2/1 3/1/1\n"
                        "g Fin\n"
                        "f 1 2 4 3\n";

// Number of newline characters; a one-line error ends in exactly one.
int CountLines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(MeshTools, MeshBuildAndDumpShowTheTreeCountsBoxesAndMatrices)
{
    CPScratchDir dir;
    WriteFile(dir / "ship.obj", kShipObj);
    // --matrix names match without regard to case, so hull=1,2,3 applies to the object written
    // Hull. Three values give a position only; six add yaw, pitch and roll, as the dump lines
    // below show.
    const PRunResult build = RunProgram(Binary("korvane-mesh"),
                                        {"build", dir / "ship.obj", dir / "Ship.geo", "--color", "80FFFFFF",
                                         "--matrix", "Fin=0,1,0,90,0,0", "--matrix", "hull=1,2,3"});
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.out + build.err, "");

    // --vertices adds the per-vertex and per-triangle lines to the dump.
    const PRunResult dump = RunProgram(Binary("korvane-mesh"), {"dump", "--vertices", dir / "Ship.geo"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    const std::string& out = dump.out;
    // The root is named after the output file in lower case (Ship.geo gives ship) and holds no
    // geometry of its own.
    EXPECT_TRUE(Contains(out, "node \"ship\": 0 vertices, 0 indices (0 triangles), 0 boxes, 2 children"))
        << out;
    // Hull keeps only the three corners its one triangle uses, out of the four file vertices.
    EXPECT_TRUE(Contains(out, "  node \"hull\": 3 vertices, 3 indices (1 triangles), 1 boxes, 0 children"))
        << out;
    // The quad is cut into two triangles over four distinct corners.
    EXPECT_TRUE(Contains(out, "  node \"fin\": 4 vertices, 6 indices (2 triangles), 1 boxes, 0 children"))
        << out;
    // Y is mirrored: the hull spans y 0 ... -2.
    EXPECT_TRUE(Contains(out, "box 0: centre 0 -1 0 half-extent 1 1 0")) << out;
    // The third OBJ vertex carries red; the alpha comes from --color; v of texture coordinates is flipped.
    EXPECT_TRUE(
        Contains(out, "vertex 2: position 0 -2 0 normal 0 0 1 diffuse 80FF0000 specular 00000000 uv 0 1"))
        << out;
    // The fin's face 1 2 4 3 maps its corners to 0 1 2 3 in that order and is fanned from the
    // first corner into 0 1 2 and 0 2 3.
    EXPECT_TRUE(Contains(out, "triangle 1: 0 2 3")) << out;
    // Two matrix entries, one per --matrix option.
    EXPECT_TRUE(Contains(out, "matrices: 2")) << out;
    EXPECT_TRUE(Contains(out, "\"fin\": position 0 1 0 ypr 90 0 0")) << out;
    EXPECT_TRUE(Contains(out, "\"hull\": position 1 2 3 ypr 0 0 0")) << out;
}

TEST(MeshTools, MeshBuildWithoutBoxesOrMatricesAndWithARootName)
{
    CPScratchDir dir;
    WriteFile(dir / "ship.obj", kShipObj);
    // --boxes none drops the collision boxes and --root replaces the name taken from the output
    // file.
    ASSERT_EQ(RunProgram(Binary("korvane-mesh"),
                         {"build", dir / "ship.obj", dir / "out.bin", "--boxes", "none", "--root", "Craft"})
                  .status,
              0);
    const PRunResult dump = RunProgram(Binary("korvane-mesh"), {"dump", dir / "out.bin"});
    EXPECT_TRUE(Contains(dump.out, "node \"craft\"")) << dump.out;
    EXPECT_TRUE(Contains(dump.out, "1 triangles), 0 boxes")) << dump.out;
    // Without --matrix the file carries no matrix table at all.
    EXPECT_TRUE(Contains(dump.out, "no matrix table")) << dump.out;
    // Without --vertices the dump lists no vertex lines.
    EXPECT_FALSE(Contains(dump.out, "vertex 0")) << dump.out;
}

TEST(MeshTools, MeshPathsNestNodesIntoDeeperTrees)
{
    CPScratchDir dir;
    // Object paths split on '/' and names compare without case. Turret/Barrel and the later turret
    // name the same node, and tip attaches below barrel.
    WriteFile(dir / "tree.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                "o Turret/Barrel\nf 1 2 3\n"
                                "o wing\nf 1 2 3\n"
                                "o turret\nf 1 3 2\n"
                                "o turret/barrel/tip\nf 1 2 3\n");
    ASSERT_EQ(RunProgram(Binary("korvane-mesh"), {"build", dir / "tree.obj", dir / "tree.geo"}).status, 0);
    const PRunResult dump = RunProgram(Binary("korvane-mesh"), {"dump", dir / "tree.geo"});
    std::string tree;
    // Collects each node line from its start up to the colon, keeping the indentation, so the
    // string shows the shape of the tree.
    for (size_t at = 0; (at = dump.out.find("node \"", at)) != std::string::npos; ++at)
    {
        const size_t lineStart = dump.out.rfind('\n', at) + 1;
        tree += dump.out.substr(lineStart, dump.out.find(':', at) - lineStart) + "\n";
    }
    // Children keep the order in which they first appear: turret, created by the first path, comes
    // before wing.
    EXPECT_EQ(tree, "node \"tree\"\n"
                    "  node \"turret\"\n"
                    "    node \"barrel\"\n"
                    "      node \"tip\"\n"
                    "  node \"wing\"\n")
        << dump.out;
}

// "o a/a/.../a": a node `levels` deep below the root.
std::string DeepObject(int levels)
{
    // For levels 3 the result is "o a/a/a" followed by a newline.
    std::string path = "a";
    for (int i = 1; i < levels; ++i)
        path += "/a";
    return "o " + path + "\n";
}

TEST(MeshTools, BadInputGivesOneLineWithItsLineNumber)
{
    // where is the file name and line number the error must contain; options are appended after
    // the three build arguments.
    const struct
    {
        const char* tool;
        std::string text;
        const char* where;
        std::vector<std::string> options = {};
    } cases[] = {
        {"korvane-mesh", "v 0 0 0\nv 1 0 0\nv 0 1 0\n\nf 1 2 9\n", "in.txt:5:"},
        {"korvane-mesh", "v 0 0 zero\n", "in.txt:1:"},
        {"korvane-mesh", "v 0 0 0\nf 1 1\n", "in.txt:2:"},
        {"korvane-mesh", "# fine\nbevel 3\n", "in.txt:2:"},
        // Deeper than the game reads; the path's keys would grow with the square of its length.
        {"korvane-mesh", "o top\n" + DeepObject(64), "in.txt:2:"},
        {"korvane-mesh", DeepObject(20000), "in.txt:1:"},
        {"korvane-mesh", "v 0 0 0\nv 1e9 0 0\n", "in.txt:2:", {"--scale", "1e30"}},
        {"korvane-anim", "key 1 pos 0 0 0\n", "in.txt:1:"},
        {"korvane-anim", "track a\nkey 1\nkey 1 pos 1 2\n", "in.txt:3:"},
        {"korvane-anim", "track a\nkey -1\n", "in.txt:2:"},
        {"korvane-anim", "track a\nkey 1 matrix 1 0 0\n", "in.txt:2:"},
        {"korvane-anim", "track a\nkey 1 pos 0 0 0 matrix 1 0 0 0 1 0 0 0 1 0 0 0\n", "in.txt:2:"},
        {"korvane-anim", "# two keys only\ntrack a\nkey 1\nkey 1\ntrack b\n", "in.txt:2:"},
        {"korvane-anim", "track a\nkey 1\nkey 1\nkey 0\ntrack A\n", "in.txt:5:"},
        {"korvane-anim", "spin 1\n", "in.txt:1:"},
    };
    for (const auto& c : cases)
    {
        CPScratchDir dir;
        WriteFile(dir / "in.txt", c.text);
        std::vector<std::string> args = {"build", dir / "in.txt", dir / "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const PRunResult run = RunProgram(Binary(c.tool), args);
        // Bad input text gives status 1, one line on standard error naming the line, and no output
        // file.
        EXPECT_EQ(run.status, 1) << c.tool << ": " << c.text;
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        EXPECT_TRUE(Contains(run.err, c.where)) << run.err;
        EXPECT_FALSE(FileExists(dir / "out")) << c.text;
    }
}

TEST(MeshTools, TextInputsMayStartWithAUtf8ByteOrderMarkAndUtf16IsRefused)
{
    CPScratchDir dir;
    // The UTF-8 byte order mark is put before otherwise valid sources, which must still build.
    WriteFile(dir / "bom.obj", std::string("\xEF\xBB\xBF") + kShipObj);
    WriteFile(dir / "bom.txt", "\xEF\xBB\xBFtrack gun\nkey 1\nkey 1\nkey 0\n");
    const PRunResult mesh = RunProgram(Binary("korvane-mesh"), {"build", dir / "bom.obj", dir / "bom.geo"});
    EXPECT_EQ(mesh.status, 0) << mesh.err;
    const PRunResult anim = RunProgram(Binary("korvane-anim"), {"build", dir / "bom.txt", dir / "bom.anm"});
    EXPECT_EQ(anim.status, 0) << anim.err;

    // UTF-16 of either byte order is refused in one line that says so, not read as garbage statements.
    for (const char* bom : {"\xFF\xFE", "\xFE\xFF"})
    {
        std::string wide(bom, 2);
        // Widens each ASCII character to two bytes: low byte first after FF FE, high byte first
        // after FE FF.
        for (char c : std::string("v 0 0 0\n"))
            wide += bom[0] == '\xFF' ? std::string{c, '\0'} : std::string{'\0', c};
        WriteFile(dir / "wide.obj", wide);
        const PRunResult run =
            RunProgram(Binary("korvane-mesh"), {"build", dir / "wide.obj", dir / "wide.geo"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "korvane-mesh: " + dir / "wide.obj" + ": UTF-16 text: save it as UTF-8 (or ASCII)\n");
    }
}

TEST(MeshTools, AFolderGivenAsInputIsOneLineError)
{
    CPScratchDir dir;
    MakeDirs(dir / "in");
    // The same folder is given to all three tools, both as build input and as dump input.
    for (const char* tool : {"korvane-mesh", "korvane-anim", "korvane-level"})
    {
        const PRunResult build = RunProgram(Binary(tool), {"build", dir / "in", dir / "out"});
        EXPECT_EQ(build.status, 1) << tool;
        EXPECT_EQ(CountLines(build.err), 1) << build.err;
        // The one-line error names the folder.
        EXPECT_TRUE(Contains(build.err, dir / "in")) << build.err;
        EXPECT_FALSE(FileExists(dir / "out")) << tool;
        const PRunResult dump = RunProgram(Binary(tool), {"dump", dir / "in"});
        EXPECT_EQ(dump.status, 1) << tool;
        EXPECT_EQ(CountLines(dump.err), 1) << dump.err;
    }
}

TEST(MeshTools, MeshPathsNestAsDeepAsTheGameReads)
{
    CPScratchDir dir;
    // 63 levels below the root are accepted, one fewer than the 64 refused in the bad-input cases.
    WriteFile(dir / "deep.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + DeepObject(63) + "f 1 2 3\n");
    ASSERT_EQ(RunProgram(Binary("korvane-mesh"), {"build", dir / "deep.obj", dir / "deep.geo"}).status, 0);
    // The dump reads what the game reads and fails on a file cut short.
    const PRunResult dump = RunProgram(Binary("korvane-mesh"), {"dump", dir / "deep.geo"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    // Indentation is two blanks per level, so the deepest a, 63 levels down, sits after 126 blanks
    // and holds the triangle.
    EXPECT_TRUE(Contains(dump.out, std::string(126, ' ') + "node \"a\": 3 vertices")) << dump.out;
}

TEST(MeshTools, AnimationBuildDumpAndRebuildGiveTheSameFile)
{
    CPScratchDir dir;
    // Each track has three keys. The gun track's keys use pos with ypr, pos alone and a raw
    // matrix; body gives ypr in one key and nothing in the others.
    WriteFile(dir / "idle.txt", "# the gun swings\n"
                                "track Gun\n"
                                "key 0.5 pos 0 1 0 ypr 30 0 0\n"
                                "key 0.25 pos 0 2 0\n"
                                "key 0 matrix 2 0 0  0 1 0  0 0 1  0 0 0\n"
                                "track body\n"
                                "key 1\nkey 1 ypr 0 -45 10\nkey 0\n");
    ASSERT_EQ(RunProgram(Binary("korvane-anim"), {"build", dir / "idle.txt", dir / "idle.anm"}).status, 0);
    const PRunResult dump = RunProgram(Binary("korvane-anim"), {"dump", dir / "idle.anm"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    // Track names are lower-cased, and the dump appends the key count as a comment.
    EXPECT_TRUE(Contains(dump.out, "track gun # 3 keys\n")) << dump.out;
    EXPECT_TRUE(Contains(dump.out, "key 0.5 pos 0 1 0 ypr 30 0 0\n")) << dump.out;
    // An omitted ypr is dumped as 0 0 0, and likewise an omitted pos, so the dump spells out what
    // the source left out.
    EXPECT_TRUE(Contains(dump.out, "key 0.25 pos 0 2 0 ypr 0 0 0\n")) << dump.out;
    EXPECT_TRUE(Contains(dump.out, "key 0 matrix 2 0 0 0 1 0 0 0 1 0 0 0\n")) << dump.out;
    EXPECT_TRUE(Contains(dump.out, "key 1 pos 0 0 0 ypr 0 -45 10\n")) << dump.out;

    WriteFile(dir / "again.txt", dump.out);
    ASSERT_EQ(RunProgram(Binary("korvane-anim"), {"build", dir / "again.txt", dir / "again.anm"}).status, 0);
    // Compares dumps, not bytes: rebuilding from the dump must reproduce the same text.
    EXPECT_EQ(RunProgram(Binary("korvane-anim"), {"dump", dir / "again.anm"}).out, dump.out);
}

// A black 16 x 16 picture, 24 bits a pixel: its zero pixels read as the empty counts of a geometry node.
std::string BlackBmp()
{
    // Pixel bytes: 16 rows of 16 pixels at 3 bytes each, 768 in all.
    const uint32_t pixels = 16 * 16 * 3;
    // Header fields after the two-letter signature, each appended below as four bytes, lowest byte
    // first.
    const uint32_t fields[] = {54 + pixels, 0, 54, 40, 16, 16, 1 | 24u << 16, 0, pixels, 2835, 2835, 0, 0};
    std::string bytes = "BM";
    for (uint32_t field : fields)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>(field >> shift & 0xFF);
    // Every pixel byte is zero.
    return bytes + std::string(pixels, '\0');
}

// Every dump reads the whole file before it prints: a file of another kind, cut short or with bytes after its
// records is one line and exit status 1 with nothing on standard output; the files the tools write are
// dumped.
TEST(MeshTools, DumpsRefuseFilesOfAnotherKindInOneLine)
{
    CPScratchDir dir;
    WriteFile(dir / "ship.obj", kShipObj);
    WriteFile(dir / "idle.txt", "track gun\nkey 1\nkey 1\nkey 0\n");
    WriteFile(dir / "level.txt", "light FFFFFF direction 0 0 1\nobject ship at 0 0 0\nend -10\n");
    WriteFile(dir / "boom.txt", "length 0.05\nvoice noise 0 0.05 100 100 0.5\n");
    const struct
    {
        const char* tool;
        const char* source;
        const char* kind;
    } tools[] = {
        {"korvane-mesh", "ship.obj", "geometry file"},
        {"korvane-anim", "idle.txt", "animation file"},
        {"korvane-level", "level.txt", "level file"},
        {"korvane-sfx", "boom.txt", "wave"},
    };
    for (const auto& tool : tools)
    {
        // Each tool's own output, such as korvane-mesh.own, must dump cleanly before the stranger
        // files are tried.
        const std::string own = dir / (std::string(tool.tool) + ".own");
        ASSERT_EQ(RunProgram(Binary(tool.tool), {"build", dir / tool.source, own}).status, 0) << tool.tool;
        const PRunResult whole = RunProgram(Binary(tool.tool), {"dump", own});
        EXPECT_EQ(whole.status, 0) << tool.tool << whole.err;
        EXPECT_EQ(whole.err, "") << tool.tool;

        const std::string bytes = ReadFile(own);
        // The strangers are a picture, OBJ text, the start of a movie file and an empty file. The
        // last two are the tool's own file less its last 3 bytes, and the same file with 300 zero
        // bytes appended.
        const std::vector<std::pair<std::string, std::string>> strangers = {
            {"picture.bmp", BlackBmp()},
            {"model.obj", kShipObj},
            {"movie.avi", std::string("RIFF\x1c\0\0\0AVI LIST\x10\0\0\0hdrlavih\x04\0\0\0\0\0\0\0", 36)},
            {"empty", ""},
            {"cut", bytes.substr(0, bytes.size() - 3)},
            {"tail", bytes + std::string(300, '\0')},
        };
        for (const auto& [name, content] : strangers)
        {
            if (std::string(tool.tool) == "korvane-sfx" && (name == "cut" || name == "tail"))
                continue; // a wave cut short or with chunks after its data is still a wave the game plays
            const std::string path = dir / (std::string(tool.tool) + "." + name);
            WriteFile(path, content);
            const PRunResult dump = RunProgram(Binary(tool.tool), {"dump", path});
            EXPECT_EQ(dump.status, 1) << tool.tool << " " << name;
            EXPECT_EQ(dump.out, "") << tool.tool << " " << name;
            EXPECT_EQ(CountLines(dump.err), 1) << tool.tool << " " << name << ": " << dump.err;
            // The message is the tool name, the path, then "not a" and the kind, for example
            // korvane-level: PATH: not a level file.
            EXPECT_TRUE(Contains(dump.err, std::string(tool.tool) + ": " + path + ": not a " + tool.kind))
                << tool.tool << " " << name << ": " << dump.err;
        }
    }
}

// The demo's own files, as the build made them, are all dumped whole.
TEST(MeshTools, DumpsReadEveryFileOfTheDemo)
{
    // Built content folders, each paired with the tool that dumps it; sounds and music come from
    // the game folder.
    const std::pair<const char*, const char*> folders[] = {
        {"content-data/Data/Meshes", "korvane-mesh"},
        {"content-data/Data/Animations", "korvane-anim"},
        {"content-data/Data/Levels", "korvane-level"},
        {"game/Data/Sounds", "korvane-sfx"},
        {"game/Data/Music", "korvane-sfx"},
    };
    int dumped = 0;
    for (const auto& [folder, tool] : folders)
    {
        const std::string base = Binary(folder);
        for (const auto& entry : std::filesystem::directory_iterator(base))
        {
            const std::string extension = entry.path().extension().string();
            // Only the four binary kinds are dumped; other files in these folders are skipped.
            if (extension != ".geo" && extension != ".anm" && extension != ".lev" && extension != ".wav")
                continue;
            const PRunResult dump = RunProgram(Binary(tool), {"dump", entry.path().string()});
            EXPECT_EQ(dump.status, 0) << entry.path() << ": " << dump.err;
            ++dumped;
        }
    }
    // More than 10 files must have been dumped, so an empty or misplaced folder cannot pass
    // unnoticed.
    EXPECT_GT(dumped, 10);
}

TEST(MeshTools, DumpsShowControlCharactersInNamesAsQuestionMarks)
{
    CPScratchDir dir;
    // Names holding escape sequences, so printing a dump must not send their control bytes to a
    // terminal.
    WriteFile(dir / "esc.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\no red\x1b[31m\nf 1 2 3\n");
    WriteFile(dir / "esc.txt", "track gun\x1b]0;\x07\nkey 1\nkey 1\nkey 0\n");
    ASSERT_EQ(RunProgram(Binary("korvane-mesh"), {"build", dir / "esc.obj", dir / "esc.geo"}).status, 0);
    ASSERT_EQ(RunProgram(Binary("korvane-anim"), {"build", dir / "esc.txt", dir / "esc.anm"}).status, 0);
    const PRunResult mesh = RunProgram(Binary("korvane-mesh"), {"dump", dir / "esc.geo"});
    // Only the escape byte becomes '?'; the printable [31m after it is kept.
    EXPECT_TRUE(Contains(mesh.out, "node \"red?[31m\"")) << mesh.out;
    const PRunResult anim = RunProgram(Binary("korvane-anim"), {"dump", dir / "esc.anm"});
    // Both control bytes, 0x1b and 0x07, become '?'.
    EXPECT_TRUE(Contains(anim.out, "track gun?]0;? #")) << anim.out;
}

TEST(MeshTools, HelpAndUsage)
{
    for (const char* tool : {"korvane-mesh", "korvane-anim"})
    {
        const PRunResult help = RunProgram(Binary(tool), {"--help"});
        EXPECT_EQ(help.status, 0) << tool;
        EXPECT_TRUE(Contains(help.out, "usage:")) << tool;
        // An unknown subcommand is a usage error, status 2.
        EXPECT_EQ(RunProgram(Binary(tool), {"frobnicate"}).status, 2) << tool;
    }
    CPScratchDir dir;
    WriteFile(dir / "ship.obj", kShipObj);
    // --color takes exactly eight hex digits with no prefix, sign or blank, like 80FFFFFF above.
    // These fail by prefix, sign, leading blank, a non-hex digit, nine digits and seven digits.
    for (const char* colour : {"0x123456", "+1234567", " 1234567", "1234567G", "123456789", "1234567"})
    {
        const std::vector<std::string> args = {"build", dir / "ship.obj", dir / "out", "--color", colour};
        EXPECT_EQ(RunProgram(Binary("korvane-mesh"), args).status, 2) << colour;
    }
}

TEST(MeshTools, DemoGameCarriesItsMeshesAndAnimations)
{
    const PRunResult list = RunProgram(Binary("korvane-pack"), {"list", Binary("game/korvane.dat")});
    ASSERT_EQ(list.status, 0) << list.err;
    // Archive keys are listed in lower case with backslashes as separators.
    for (const char* key :
         {"data\\meshes\\player.geo", "data\\meshes\\enemy.geo", "data\\meshes\\rock.geo",
          "data\\meshes\\bonus.geo", "data\\animations\\bonus_idle.anm", "data\\animations\\player_idle.anm"})
        EXPECT_TRUE(Contains(list.out, key)) << key;
}
} // namespace
