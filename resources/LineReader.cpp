/*
 * Splits the borrowed bytes into physical lines and filters them into logical lines. The
 * block-comment flag lives in the reader, so a comment opened in one ReadLine call still drops
 * lines in later calls.
 */
#include "resources/LineReader.h"

#include "core/TextUtil.h"

#include <algorithm>

CPLineReader::CPLineReader(const char* data, int32_t size)
    : m_data(data), m_size((data != nullptr && size > 0) ? size : 0)
{
}

CPLineReader::CPLineReader(std::string_view text)
    : CPLineReader(text.data(), static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX)))
{
}

void CPLineReader::ReadPhysicalLine(std::string& line)
{
    int32_t end = m_position;
    // A byte 0 ends a line just as LF does, so text after an embedded zero is read as a new line.
    while (end < m_size && m_data[end] != '\n' && m_data[end] != '\0')
        ++end;
    line.append(m_data + m_position, static_cast<size_t>(end - m_position));
    ++m_lineNumber;
    // The terminator (LF or byte 0) is consumed; at the end of the data there is none.
    m_position = end < m_size ? end + 1 : end;
}

bool CPLineReader::ReadLine(std::string& line)
{
    line.clear();
    // The buffer is always empty when appended to, since a non-empty line breaks out of the loop.
    for (;;)
    {
        ReadPhysicalLine(line);
        if (line.find("//") != std::string::npos)
            line.clear();
        if (line.find("/*") != std::string::npos)
            m_inBlockComment = true;
        if (line.find("*/") != std::string::npos)
        {
            m_inBlockComment = false;
            line.clear();
        }
        if (m_inBlockComment)
            line.clear();
        Trim(line);
        if (!line.empty() || m_position >= m_size)
            break;
    }

    // The size check keeps "[" and "]" from counting as a header. "[]" trims to empty and so
    // answers false.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
    {
        line.erase(line.size() - 1);
        line.erase(0, 1);
        m_plainLine = false;
    }
    else
    {
        m_plainLine = true;
    }
    return !line.empty();
}
