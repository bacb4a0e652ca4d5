// korvane-pack as a modder runs it: pack a tree, list it, extract it, and meet broken or hostile archives.

#include "files/Archive.h"
#include "files/FileReader.h"
#include "core/TextCodec.h"

#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>

namespace fs = std::filesystem;

namespace
{
// Result of one korvane-pack run: the exit status, or -1 when the process did not exit normally (a
// crash, say), and everything it wrote to stdout and stderr.
struct PRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// Single quotes keep a path with spaces, such as "Empty Folder", as one shell word.
std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

class PackTool : public CPFilesTest
{
protected:
    // Runs korvane-pack in the test folder with arguments already quoted for the shell.
    PRun Run(const std::string& arguments)
    {
        // Output goes to two files that are read back and then deleted, so the next run starts
        // without them.
        const std::string command =
            Quote(KORVANE_BINARY_DIR "/korvane-pack") + " " + arguments + " >tool.out 2>tool.err";
        PRun run;
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not the exit code. No test expects -1, so a tool
        // killed by a signal fails every status check.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = ReadDiskFile("tool.out");
        run.err = ReadDiskFile("tool.err");
        fs::remove("tool.out");
        fs::remove("tool.err");
        return run;
    }

    // Every file and folder below `root`, relative to it, with the contents of the files.
    static std::map<std::string, std::string> Tree(const fs::path& root)
    {
        std::map<std::string, std::string> tree;
        // Keyed by relative path, so two trees compare equal whatever order the iterator visits
        // them in. Folders count as entries too, so an empty folder that is lost on extraction
        // makes the trees differ.
        for (const auto& entry : fs::recursive_directory_iterator(root))
            tree[fs::relative(entry.path(), root).string()] =
                entry.is_directory() ? "<folder>" : ReadDiskFile(entry.path());
        return tree;
    }

    // A refusal must be exit status 1 and exactly one newline-terminated line that names the
    // offending path.
    static void ExpectOneErrorLineNaming(const PRun& run, const std::string& name)
    {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.back(), '\n');
    }
};

TEST_F(PackTool, PackListExtractKeepsEveryByteAndTheGameReadsTheArchive)
{
    // Because 31 is odd, i*31 % 256 takes every value 0 to 255 once in each run of 256 bytes. For
    // example, i=1 gives 31 and i=9 gives 23. So the file holds every possible byte value.
    std::string allBytes;
    for (int i = 0; i < 5000; ++i)
        allBytes += static_cast<char>(i * 31 % 256);
    WriteDiskFile("src/Data/Scripts/List.DAT", "main.lua\n");
    WriteDiskFile("src/Data/Meshes/Ship.rdf", allBytes);
    WriteDiskFile("src/Data/Текст Привет.txt", "cyrillic");
    WriteDiskFile("src/Data/empty.bin", "");
    fs::create_directories("src/Data/Empty Folder");

    const PRun pack = Run("pack src/Data korvane.dat");
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(pack.err, "");

    const PRun list = Run("list korvane.dat");
    EXPECT_EQ(list.status, 0) << list.err;
    // Each line is the lowercased backslash key, a tab and the size. list.dat is 9 bytes, from
    // "main.lua\n". The Cyrillic name keeps its case while the ASCII parts are lowered. The empty
    // folder has no line, yet the Tree comparison below expects it back after extraction.
    EXPECT_EQ(list.out, "data\\meshes\\ship.rdf\t5000\n"
                        "data\\scripts\\list.dat\t9\n"
                        "data\\empty.bin\t0\n"
                        "data\\Текст Привет.txt\t8\n");

    const PRun extract = Run("extract korvane.dat out");
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(Tree("out/Data"), Tree("src/Data"));

    // Packing the same tree twice must give byte-identical archives.
    const PRun again = Run("pack src/Data again.dat");
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(ReadDiskFile("again.dat"), ReadDiskFile("korvane.dat")) << "packing is reproducible";

    // The engine finds the packed files under the game's own spelling of the paths.
    ASSERT_EQ(OpenGameArchive(), P_OK);
    // Once src is gone, the loads below can only succeed through the opened archive.
    fs::remove_all("src");
    // Upper case and backslashes still find the entry packed as data\meshes\ship.rdf.
    CPFileReader ship("Data\\Meshes\\SHIP.RDF");
    ASSERT_EQ(ship.Load(), P_OK);
    EXPECT_EQ(ship.GetText(), allBytes);
    CPFileReader text("Data\\Текст Привет.txt"_cp1251);
    ASSERT_EQ(text.Load(), P_OK);
    EXPECT_EQ(text.GetText(), "cyrillic");
}

// A test run of a mod leaves the player's progress file in Data; it never goes into the archive, while a
// game.dat anywhere else is an ordinary file.
TEST_F(PackTool, ThePlayersProgressFileIsLeftOut)
{
    // A case is left out only when game.dat lies directly in a root named Data, in any letter
    // case. The same file one level deeper, or under a root named Mod, is packed.
    const struct
    {
        const char* progress; // a file written beside the packed data
        const char* root;     // the folder packed
        bool packed;
    } cases[] = {
        {"src/Data/game.dat", "src/Data", false},
        {"src/data/GAME.DAT", "src/data", false},
        {"src/Data/Levels/game.dat", "src/Data", true},
        {"src/Mod/game.dat", "src/Mod", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.progress);
        // Each case starts from an empty src, so files from the previous case cannot leak into
        // this one.
        fs::remove_all("src");
        WriteDiskFile(fs::path(c.root) / "readme.txt", "text");
        WriteDiskFile(c.progress, "progress");
        const PRun pack = Run(std::string("pack ") + c.root + " out.dat");
        ASSERT_EQ(pack.status, 0) << pack.err;
        const PRun list = Run("list out.dat");
        EXPECT_EQ(list.out.find("game.dat") != std::string::npos, c.packed) << list.out;
        EXPECT_NE(list.out.find("readme.txt"), std::string::npos) << list.out;
        if (c.packed)
            EXPECT_EQ(pack.err, "");
        else
            EXPECT_EQ(pack.err, std::string("korvane-pack: left out ") + c.progress +
                                    ": the player's progress, which the game reads only from the disk\n");
    }
}

TEST_F(PackTool, TreesTheArchiveCannotHoldAreRefused)
{
    // Each case adds a second file beside readme.txt that the archive cannot hold. readme.TXT
    // lowers to the same key as readme.txt, and a backslash in a name would read as a separator in
    // the key.
    const struct
    {
        const char* what;
        const char* file;
        const char* named;
    } cases[] = {
        {"no code page 1251 form", "src/Data/中文.txt", "中文.txt"},
        {"same key", "src/Data/readme.TXT", "readme.txt"},
        {"backslash in a name", "src/Data/a\\b.txt", "a\\b.txt"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all("src");
        WriteDiskFile("src/Data/readme.txt", "one");
        WriteDiskFile(c.file, "two");
        const PRun run = Run("pack src/Data out.dat");
        ExpectOneErrorLineNaming(run, c.named);
        // A refused pack leaves no partial out.dat behind.
        EXPECT_FALSE(fs::exists("out.dat"));
    }
    ExpectOneErrorLineNaming(Run("pack missing out.dat"), "missing");
}

TEST_F(PackTool, ForeignTruncatedAndCorruptArchivesAreOneLineErrors)
{
    // A valid archive used as the source of the truncated cases. It is cut inside the header (6
    // bytes), inside the directory (30 bytes) and one byte short of the end of the data.
    const std::string good = CPTestArchive()
                                 .Folder("Data", 2)
                                 .File("a.txt", "alpha")
                                 .File("b.txt", std::string(3000, 'b'))
                                 .Bytes();
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"foreign file", "#!/bin/sh\necho not an archive\n"},
        {"cut in the header", good.substr(0, 6)},
        {"cut in the directory", good.substr(0, 30)},
        {"cut in the data", good.substr(0, good.size() - 1)},
        {"directory short of its count", CPTestArchive().Folder("Data", 3).File("a.txt", "alpha").Bytes()},
        {"entry past the end", CPTestArchive().Folder("Data", 1).Entry("a.txt", 0, 99, 0).Bytes()},
        {"negative size", CPTestArchive().Folder("Data", 1).Entry("a.txt", 0, -4, 0).Bytes()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteDiskFile("bad.dat", c.bytes);
        // Both list and extract must reject each broken input with one line naming bad.dat.
        // Extract must also write none of the files.
        ExpectOneErrorLineNaming(Run("list bad.dat"), "bad.dat");
        ExpectOneErrorLineNaming(Run("extract bad.dat out"), "bad.dat");
        EXPECT_FALSE(fs::exists("out/Data/b.txt"));
    }
    ExpectOneErrorLineNaming(Run("list no-such.dat"), "no-such.dat");
    fs::create_directory("folder.dat");
    // A folder named like an archive is refused the same way as a missing file.
    ExpectOneErrorLineNaming(Run("list folder.dat"), "folder.dat");
}

TEST_F(PackTool, ExtractRefusesNamesThatWouldLeaveTheFolder)
{
    // Each archive holds a name that would resolve outside the target folder, or that is empty or
    // unusable as a path: "..", a slash path, an absolute root, ".", or a name with an embedded
    // zero byte.
    const struct
    {
        const char* what;
        CPTestArchive archive;
    } cases[] = {
        {"parent folder", CPTestArchive().Folder("Data", 1).File("..", "x")},
        {"parent as root", CPTestArchive().Folder("..", 1).File("escaped.txt", "x")},
        {"slash inside", CPTestArchive().Folder("Data", 1).File("../../escaped.txt", "x")},
        {"absolute", CPTestArchive().Folder((m_dir / "escaped").string(), 1).File("escaped.txt", "x")},
        {"empty name", CPTestArchive().Folder("", 1).File("escaped.txt", "x")},
        {"current folder", CPTestArchive().Folder(".", 1).File("escaped.txt", "x")},
        {"zero byte", CPTestArchive().Folder("Data", 1).File(std::string("a\0b", 3), "x")},
    };
    // Extraction goes into box/inside, so checking the Tree of box also catches a write one level
    // up through "..".
    fs::create_directories("box/inside");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteDiskFile("evil.dat", c.archive.Bytes());
        ExpectOneErrorLineNaming(Run("extract evil.dat box/inside"), "evil.dat");
        EXPECT_EQ(Tree("box"), (std::map<std::string, std::string>{{"inside", "<folder>"}}));
        // An escaped.txt in /tmp may predate the test, so only one written after evil.dat counts
        // as an escape.
        EXPECT_FALSE(fs::exists("/tmp/escaped.txt") &&
                     fs::last_write_time("/tmp/escaped.txt") > fs::last_write_time("evil.dat"));
    }
}

TEST_F(PackTool, UsageAndHelp)
{
    // Help goes to stdout with status 0, even after a command.
    for (const char* arguments : {"--help", "-h", "list --help"})
    {
        const PRun run = Run(arguments);
        EXPECT_EQ(run.status, 0) << arguments;
        EXPECT_NE(run.out.find("usage: korvane-pack pack DIR OUT"), std::string::npos) << arguments;
        EXPECT_EQ(run.err, "");
    }
    // A wrong argument count or an unknown command gives status 2, with the usage on stderr and
    // nothing on stdout.
    for (const char* arguments : {"", "pack onlyone", "list", "extract a", "unpack a b", "list a b"})
    {
        const PRun run = Run(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find("usage: korvane-pack"), std::string::npos) << arguments;
        EXPECT_EQ(run.out, "");
    }
}
} // namespace
