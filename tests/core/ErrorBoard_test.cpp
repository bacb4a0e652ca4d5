// The error board: what a post, a repeat, a reload of a file and the player's key do to its lines, its bound,
// and the texts a drawer makes of them.
#include "core/ErrorBoard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The board as "file:line:message xcount" texts, newest first.
std::vector<std::string> Shown(const CPErrorBoard& board)
{
    // Each line's count is appended after " x", so a repeat folded into an existing line shows in
    // the expected strings. The order is the order GetLines returns, which every case below
    // expects to be newest first.
    std::vector<std::string> shown;
    for (const PBoardLine& line : board.GetLines())
        shown.push_back(line.file + ":" + std::to_string(line.line) + ":" + line.message + " x" +
                        std::to_string(line.count));
    return shown;
}

TEST(ErrorBoardTest, EachChangeLeavesTheLinesExpected)
{
    // Every case starts from a board with two errors of a.lua (the older at line 3) and one of b.lua.
    const struct
    {
        // Names the case for SCOPED_TRACE, so a failure says which change went wrong.
        const char* what;
        // A captureless lambda, so it converts to this plain function pointer and the cases can
        // sit in one const array.
        void (*change)(CPErrorBoard&);
        std::vector<std::string> shown;
        // Whether GetVersion must differ from the version read right after the setup posts.
        bool changed;
    } cases[] = {
        {"a new error goes on top",
         [](CPErrorBoard& b) { b.Post("Data\\c.lua", 1, "new"); },
         {"Data\\c.lua:1:new x1", "Data\\b.lua:0:bad x1", "Data\\a.lua:4:nil x2", "Data\\a.lua:3:nil x1"},
         true},
        {"a repeat counts up and moves to the top",
         [](CPErrorBoard& b)
         {
             // The second post spells a.lua with another case and separator, yet both fold into
             // the existing a.lua:3 line. That line goes from x1 to x3, moves to the top, and
             // shows the last spelling posted as its file.
             b.Post("Data\\a.lua", 3, "nil");
             b.Post("data/A.LUA", 3, "nil");
         },
         {"data/A.LUA:3:nil x3", "Data\\b.lua:0:bad x1", "Data\\a.lua:4:nil x2"},
         true},
        {"another line or message is another error",
         [](CPErrorBoard& b)
         {
             // The same file and message at another line, and then the same file and line with
             // another message, each make a new line on top instead of counting up the existing
             // b.lua:0 "bad".
             b.Post("Data\\b.lua", 1, "bad");
             b.Post("Data\\b.lua", 0, "bad too");
         },
         {"Data\\b.lua:0:bad too x1", "Data\\b.lua:1:bad x1", "Data\\b.lua:0:bad x1", "Data\\a.lua:4:nil x2",
          "Data\\a.lua:3:nil x1"},
         true},
        {"clearing a file by another spelling of it",
         [](CPErrorBoard& b) { b.ClearFile("DATA/a.Lua"); },
         {"Data\\b.lua:0:bad x1"},
         true},
        {"clearing a file with no lines",
         [](CPErrorBoard& b) { b.ClearFile("Data\\a.lua.bak"); },
         {"Data\\b.lua:0:bad x1", "Data\\a.lua:4:nil x2", "Data\\a.lua:3:nil x1"},
         false},
        {"dismissing, then a new error shows",
         [](CPErrorBoard& b)
         {
             // Dismiss empties the board, so the repeat of a.lua:4 that follows starts a fresh
             // line at x1 rather than counting on from x2.
             b.Dismiss();
             b.Post("Data\\a.lua", 4, "nil");
         },
         {"Data\\a.lua:4:nil x1"},
         true},
        {"dismissing an empty board changes nothing",
         [](CPErrorBoard& b)
         {
             // The first Dismiss empties the board and changes the version, which is why the case
             // expects `changed`. The second Dismiss finds nothing to remove and must leave the
             // version alone.
             b.Dismiss();
             const uint32_t version = b.GetVersion();
             b.Dismiss();
             EXPECT_EQ(b.GetVersion(), version);
         },
         {},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPErrorBoard board;
        // Constructing a board makes it the global board. When the board leaves scope at the end
        // of each iteration, the global goes back to null, as checked after the loop.
        EXPECT_EQ(g_pErrorBoard, &board);
        board.Post("Data\\a.lua", 3, "nil");
        board.Post("Data\\a.lua", 4, "nil");
        board.Post("Data\\a.lua", 4, "nil");
        board.Post("Data\\b.lua", 0, "bad");
        // Read after the setup posts, so only the case's own change can move the version.
        const uint32_t version = board.GetVersion();
        c.change(board);
        EXPECT_EQ(Shown(board), c.shown);
        EXPECT_EQ(board.GetVersion() != version, c.changed);
    }
    EXPECT_EQ(g_pErrorBoard, nullptr);
}

TEST(ErrorBoardTest, OldestLinesGoPastTheBound)
{
    CPErrorBoard board;
    for (size_t i = 0; i < CPErrorBoard::kMaxLines + 5; ++i)
        board.Post("Data\\s.lua", int32_t(i), "e");
    ASSERT_EQ(board.GetLines().size(), CPErrorBoard::kMaxLines);
    EXPECT_EQ(board.GetLines().front().line, int32_t(CPErrorBoard::kMaxLines + 4));
    EXPECT_EQ(board.GetLines().back().line, 5);
    // A repeat of a kept line is still counted, not added.
    board.Post("Data\\s.lua", 5, "e");
    EXPECT_EQ(board.GetLines().size(), CPErrorBoard::kMaxLines);
    EXPECT_EQ(board.GetLines().front().count, 2);
}

// BoardTextLines turns board lines into at most `rows` texts, each no wider than `width` as
// `measure` reports it. A hint row ends every non-empty result.
TEST(ErrorBoardTest, DrawnTextsFitTheRowsAndTheWidth)
{
    // One unit of width per byte: a monospaced font.
    const auto measure = [](std::string_view text) { return int32_t(text.size()); };
    const std::vector<PBoardLine> three = {{"Data\\Scripts\\enemy.lua", 12, "attempt to call a nil value", 3},
                                           {"Data\\x.tga", 0, "not a picture", 1},
                                           {"Data\\y.lua", 2, "two\nlines\tand a tab", 1}};
    const struct
    {
        const char* what;
        std::vector<PBoardLine> lines;
        // Rows include the hint, so with 3 rows only two remain for board lines. One shows the
        // newest line and the other shows "... and 2 more" for the two left out.
        int32_t rows;
        // At width 21, "Data\\Scripts\\enemy" takes 18 bytes (each "\\" is one byte) and the "..."
        // takes the last 3. The expected last row is also exactly 21 bytes.
        int32_t width;
        std::vector<std::string> texts;
    } cases[] = {
        {"nothing for an empty board", {}, 10, 100, {}},
        {"every line and the hint",
         three,
         4,
         100,
         {"Data\\Scripts\\enemy.lua:12: attempt to call a nil value (x3)", "Data\\x.tga: not a picture",
          "Data\\y.lua:2: two lines and a tab", kBoardHint}},
        {"the newest lines, the rest counted",
         three,
         3,
         100,
         {"Data\\Scripts\\enemy.lua:12: attempt to call a nil value (x3)", "... and 2 more", kBoardHint}},
        {"long texts cut with dots",
         three,
         4,
         21,
         {"Data\\Scripts\\enemy...", "Data\\x.tga: not a ...", "Data\\y.lua:2: two ...",
          "F8: hide these errors"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> texts = BoardTextLines(c.lines, c.rows, c.width, measure);
        EXPECT_EQ(texts, c.texts);
        // Checks each produced text with the same measure, so no text goes over the width in any
        // case, including the cut ones.
        for (const std::string& text : texts)
            EXPECT_LE(measure(text), c.width);
    }
}
} // namespace
