#pragma once
// The errors of a running game shown over it while a modder works on its files (korvane --watch): each line
// a file, a line in it and a message, newest first, the same error again counted rather than repeated. A
// line stays until its file loads again or the player dismisses what is shown. The one board exists only
// with --watch; everything that posts to it or draws it does nothing while g_pErrorBoard is null.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct PBoardLine
{
    std::string file;
    int32_t line = 0; // 0 when the place in the file is not known
    std::string message;
    int32_t count = 1;
};

class CPErrorBoard
{
public:
    // The oldest lines go past this many.
    static constexpr size_t kMaxLines = 50;

    CPErrorBoard();
    ~CPErrorBoard();
    CPErrorBoard(const CPErrorBoard&) = delete;
    CPErrorBoard& operator=(const CPErrorBoard&) = delete;

    // An error: the same (file, line, message) again counts up and moves to the top.
    void Post(const std::string& file, int32_t line, const std::string& message);
    // `file` loads again: its lines go. File names compare ignoring the case of A-Z and '/' against '\'.
    void ClearFile(const std::string& file);
    // The player's key: the lines shown now go (new errors show again).
    void Dismiss();
    // Newest first.
    const std::vector<PBoardLine>& GetLines() const { return m_lines; }
    // Bumped on every change, for a drawer that caches.
    uint32_t GetVersion() const { return m_version; }

private:
    std::vector<PBoardLine> m_lines;
    uint32_t m_version = 0;
};

extern CPErrorBoard* g_pErrorBoard;

// Takes a message's place off its front, when `message` starts with `place` (A-Z in either case) and ":":
// then "<line>:" (nine digits at most) when it follows, and the blanks after. Answers the line, 0 without one;
// `message` is left as it was when it doesn't start with the place.
int32_t TakeMessagePlace(std::string_view place, std::string_view& message);

// "<file>:<line>: <message> (x<count>)": the line number when known, the count when above 1.
std::string FormatBoardLine(const PBoardLine& line);

// The last line under the errors: the key that dismisses them.
inline constexpr const char* kBoardHint = "F8: hide these errors";

// The texts of the board as a drawer shows them in `rows` lines at most: the newest lines, "... and N more"
// when not all of them fit, and the hint last. Control bytes become spaces (a line is never wrapped) and a
// text wider than `maxWidth`, as `measure` gives the width of a text, is cut with "...". Empty when `lines`
// is.
std::vector<std::string> BoardTextLines(const std::vector<PBoardLine>& lines, int32_t rows, int32_t maxWidth,
                                        const std::function<int32_t(std::string_view)>& measure);
