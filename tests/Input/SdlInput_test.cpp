// The error board's key: a press of F8 hides the board's lines and is not the game's, but only while there
// are lines to hide.
#include "Input/SdlInput.h"

#include "core/ErrorBoard.h"
#include "Input/KeyNames.h"
#include "Input/SdlKeyMap.h"

#include <SDL2/SDL_scancode.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
TEST(ErrorBoardKeyTest, F8TakesThePressOnlyWhileTheBoardShowsLines)
{
    const uint8_t f8 = KeyCodeFromScancode(SDL_SCANCODE_F8);
    ASSERT_EQ(f8, kErrorBoardKey);
    EXPECT_EQ(GetKeyName(kErrorBoardKey), "F8");
    const struct
    {
        const char* what;
        bool board;
        int lines;
        uint8_t key;
        bool taken;
    } cases[] = {
        {"no board", false, 0, f8, false},
        {"an empty board", true, 0, f8, false},
        {"a board with lines", true, 2, f8, true},
        {"another key", true, 2, KeyCodeFromScancode(SDL_SCANCODE_F7), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CPErrorBoard> board;
        if (c.board)
            board = std::make_unique<CPErrorBoard>();
        for (int i = 0; i < c.lines; ++i)
            board->Post("Data\\Scripts\\s.lua", i + 1, "e");
        EXPECT_EQ(TakeErrorBoardKey(c.key), c.taken);
        if (board)
            EXPECT_EQ(board->GetLines().size(), c.taken ? 0u : size_t(c.lines));
    }
}
} // namespace
