#pragma once
// The line reader every text definition file goes through. It hands out logical lines: comment lines and
// blank lines are skipped, whitespace is trimmed, and a line written as "[name]" comes back as "name" with
// IsPlainLine() false (a section header).
//
// Rules, applied to each physical line (ended by LF, by a byte 0 or by the end of the data):
// - a line containing "//" anywhere is dropped whole, not only from the "//" on;
// - "/*" opens a block comment and "*/" closes it; the opening line, every line inside and the closing line
//   are all dropped whole, text before "/*" or after "*/" included. An unclosed "/*" drops the rest of the
//   data; a line holding both marks is dropped and leaves no comment open;
// - tab, LF, CR and space are trimmed from both ends; CR is otherwise an ordinary byte.
// A section header "[]" has an empty name, so ReadLine answers false there and loaders stop reading.

#include <cstdint>
#include <string>
#include <string_view>

class CPLineReader
{
public:
    // `data` is not copied and must outlive the reader; a size of 0 or less (or null data) reads as empty.
    CPLineReader(const char* data, int32_t size);
    // Reads `text` (which must outlive the reader); text beyond INT32_MAX bytes is not read.
    explicit CPLineReader(std::string_view text);

    // Produces the next logical line into `line`; false (with `line` empty) when no non-empty line remains.
    bool ReadLine(std::string& line);
    // False when the line produced last was a section header; also false before the first ReadLine.
    bool IsPlainLine() const { return m_plainLine; }
    // The 1-based number of the physical line that ended the line produced last (0 before the first).
    int32_t GetLineNumber() const { return m_lineNumber; }

private:
    // Appends the next physical line to `line`, consuming its terminator.
    void ReadPhysicalLine(std::string& line);

    const char* m_data;
    int32_t m_size;
    int32_t m_position = 0;
    bool m_inBlockComment = false;
    bool m_plainLine = false;
    int32_t m_physicalLines = 0;
    int32_t m_lineNumber = 0;
};
