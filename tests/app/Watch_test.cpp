/*
 * Tests CPWatchTask, which handles each changed file by asking every registered reader in turn. It
 * posts the errors they return, and errors logged while they read, to the error board under that
 * file and line, and takes a file's earlier lines off the board once it loads again. Restart
 * requests from successful reads are gathered, and FinishChanges runs the level restart once for
 * all of them. The game's own files and files the open archive holds are never given to readers.
 * The fixture's two readers record each call and answer from a map keyed by "reader path".
 */
#include "app/Watch.h"

#include "core/ErrorBoard.h"
#include "core/Log.h"
#include "files/Archive.h"
#include "tests/TestSupport.h"
#include "tests/files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// A scratch game directory, a board, and readers that answer what each test tells them.
class WatchTest : public CPScratchDirTest
{
protected:
    struct PAnswer
    {
        // Built by Answer from whether a reader used the file and the error text it returns.
        PReloadResult result;
        bool restart = false;
        std::string logged; // an error line the reader logs while it reads
    };
    static PAnswer Answer(bool used, std::string error, bool restart = false, std::string logged = "")
    {
        return {{used, std::move(error)}, restart, std::move(logged)};
    }

    void SetUp() override
    {
        CPScratchDirTest::SetUp();
        watch = MakeRef<CPWatchTask>();
        for (const char* name : {"first", "second"})
            watch->AddReader({name, [this, name](const std::string& path, bool& restart)
                              {
                                  calls.push_back(std::string(name) + " " + path);
                                  const auto it = answers.find(std::string(name) + " " + path);
                                  if (it == answers.end())
                                      return PReloadResult{};
                                  if (!it->second.logged.empty())
                                      LogMessage(kLogError, "%s\n", it->second.logged.c_str());
                                  restart = it->second.restart;
                                  return it->second.result;
                              }});
        // The restart callback counts its calls, names the level file, and fails with restartError
        // whenever that is nonempty.
        watch->SetLevelRestart(
            [this](std::string& file, std::string& error)
            {
                ++restarts;
                file = "Data\\Levels\\one.lev";
                error = restartError;
                return restartError.empty();
            });
    }

    void TearDown() override
    {
        // The task's reference is dropped and deleted objects are collected before the scratch
        // directory is torn down.
        watch = nullptr;
        CollectDeletedObjects();
        CPScratchDirTest::TearDown();
    }

    const PBoardLine* Line(const std::string& file) const
    {
        // Returns the first board line for exactly this spelling of the file, or nullptr when
        // there is none.
        for (const PBoardLine& line : board.GetLines())
            if (line.file == file)
                return &line;
        return nullptr;
    }

    CPErrorBoard board;
    RefPtr<CPWatchTask> watch;
    std::map<std::string, PAnswer> answers; // "reader path" -> what it answers
    std::vector<std::string> calls;
    int restarts = 0;
    std::string restartError;
};

TEST_F(WatchTest, EveryReaderIsAskedAndTheirAnswersGoToTheBoard)
{
    const struct
    {
        const char* what;
        std::map<std::string, PAnswer> answers;
        const char* path;
        int32_t line; // of the board's line for the file; -1: the board has none
        const char* message;
    } cases[] = {
        {"read again", {{"second Data\\a.tga", Answer(true, "")}}, "Data\\a.tga", -1, ""},
        {"nobody reads it", {}, "Data\\b.tga", -1, ""},
        {"the error names the file and its line",
         {{"first Data\\Scripts\\x.lua", Answer(true, "Data\\Scripts\\x.lua:12: unexpected symbol")}},
         "Data\\Scripts\\x.lua", 12, "unexpected symbol"},
        {"an error without a line",
         {{"first Data\\c.fx", Answer(true, "Data\\c.fx: the effect doesn't compile")}}, "Data\\c.fx", 0,
         "the effect doesn't compile"},
        {"an error that doesn't start with the file",
         {{"second Data\\d.dat", Answer(true, "line 3 names no weapon")}}, "Data\\d.dat", 0, "line 3 names no weapon"},
        {"what the loaders logged while a reader said it went well",
         {{"first Data\\e.rdf", Answer(true, "", false, "Data\\e.rdf: node without a section")}}, "Data\\e.rdf", 0,
         "node without a section"},
        {"a logged error of a file nobody reads is not the file's",
         {{"first Data\\f.txt", Answer(false, "", false, "something else")}}, "Data\\f.txt", -1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        answers = c.answers;
        calls.clear();
        watch->ApplyChange(c.path);
        // Both readers are asked every time, even when the first one used the file.
        EXPECT_EQ(calls, (std::vector<std::string>{std::string("first ") + c.path, std::string("second ") + c.path}));
        const PBoardLine* line = Line(c.path);
        if (c.line < 0)
        {
            EXPECT_EQ(line, nullptr);
            continue;
        }
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->line, c.line);
        EXPECT_EQ(line->message, c.message);
    }
}

TEST_F(WatchTest, AFileThatLoadsAgainTakesItsErrorsOffTheBoard)
{
    answers = {{"first Data\\Scripts\\x.lua", Answer(true, "Data\\Scripts\\x.lua:3: '=' expected")}};
    watch->ApplyChange("Data\\Scripts\\x.lua");
    // Posted in another spelling, with '/' and different case, yet the successful reload below
    // still removes it with the reader's own line, while the other file's line stays.
    board.Post("Data/scripts/X.lua", 9, "attempt to call a nil value"); // the script failed while it ran
    board.Post("Data\\other.lua", 1, "stays");
    ASSERT_EQ(board.GetLines().size(), 3u);

    answers = {{"first Data\\Scripts\\x.lua", Answer(true, "")}};
    watch->ApplyChange("Data\\Scripts\\x.lua");
    ASSERT_EQ(board.GetLines().size(), 1u);
    EXPECT_EQ(board.GetLines()[0].file, "Data\\other.lua");
}

TEST_F(WatchTest, TheLevelRestartsOnceForAllTheChangesThatAskForIt)
{
    // A reader can ask for a restart while also returning an error; such a request is not acted
    // on.
    answers = {{"first Data\\Levels\\one.lev", Answer(true, "", true)},
               {"second Data\\enemies.dat", Answer(true, "", true)},
               {"first Data\\Scripts\\bad.lua", Answer(true, "Data\\Scripts\\bad.lua:1: oops", true)},
               {"first Data\\a.tga", Answer(true, "")}};
    watch->ApplyChange("Data\\a.tga");
    watch->FinishChanges();
    EXPECT_EQ(restarts, 0) << "a texture is replaced in place";

    watch->ApplyChange("Data\\Scripts\\bad.lua");
    watch->FinishChanges();
    EXPECT_EQ(restarts, 0) << "a script that didn't load leaves the level as it is";

    watch->ApplyChange("Data\\Levels\\one.lev");
    watch->ApplyChange("Data\\enemies.dat");
    watch->FinishChanges();
    // Both changes asked for a restart, but they share one; the second FinishChanges finds nothing
    // pending.
    watch->FinishChanges();
    EXPECT_EQ(restarts, 1);

    restartError = "Data\\Levels\\one.lev: the file ends before its records do";
    watch->ApplyChange("Data\\Levels\\one.lev");
    watch->FinishChanges();
    EXPECT_EQ(restarts, 2);
    const PBoardLine* line = Line("Data\\Levels\\one.lev");
    ASSERT_NE(line, nullptr);
    // A failed restart posts its error under the file the callback names, with the file's prefix
    // stripped from the message.
    EXPECT_EQ(line->message, "the file ends before its records do");
}

TEST_F(WatchTest, TheGamesOwnSavesAndFilesTheArchiveHoldsAreNotRead)
{
    watch->SetOwnFiles({"config.cfg", "Data\\game.dat"});
    answers = {{"first Data\\top.txt", Answer(true, "")}};
    // Own files are matched regardless of letter case and slash direction.
    for (const char* own : {"config.cfg", "Data\\Game.dat", "Data/game.dat"})
    {
        watch->ApplyChange(own);
        EXPECT_TRUE(calls.empty()) << own;
    }

    // The archive holding Data\top.txt is written to kGameArchiveName and opened, so the loose
    // copy's change is explained on the board rather than read.
    WriteDiskFile(kGameArchiveName, CPTestArchive().Folder("Data", 1).File("top.txt", "top").Bytes());
    ASSERT_EQ(OpenGameArchive(), P_OK);
    watch->ApplyChange("Data\\Top.txt");
    EXPECT_TRUE(calls.empty()) << "the archive's copy is the one in use";
    const PBoardLine* line = Line("Data\\Top.txt");
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->message.find("korvane.dat holds this file"), std::string::npos) << line->message;
    // The archive is closed so later tests don't see it open.
    CloseGameArchive();
}

TEST(WatchGamePath, IsTheEnginesSpellingOfARelativePath)
{
    const struct
    {
        const char* relative;
        const char* game;
    } cases[] = {{"Data/Textures/ui.tga", "Data\\Textures\\ui.tga"},
                 {"./Data/a.lua", "Data\\a.lua"},
                 {"config.cfg", "config.cfg"},
                 {"Data\\x", "Data\\x"}};
    // '/' becomes '\\' and a leading "./" is dropped; paths already in that form stay as they are.
    for (const auto& c : cases)
        EXPECT_EQ(WatchGamePath(c.relative), c.game) << c.relative;
}
} // namespace
