#include "resources/LineReader.h"

#include "resources/TextUtil.h"

CPLineReader::CPLineReader(const char* data, int32_t size)
    : m_data(data), m_size((data != nullptr && size > 0) ? size : 0)
{
}

void CPLineReader::ReadPhysicalLine()
{
    int32_t end = m_position;
    while (end < m_size && m_data[end] != '\n' && m_data[end] != '\0')
        ++end;
    m_line.append(m_data + m_position, static_cast<size_t>(end - m_position));
    // The terminator (LF or byte 0) is consumed; at the end of the data there is none.
    m_position = end < m_size ? end + 1 : end;
}

bool CPLineReader::ReadLine(std::string& line)
{
    m_line.clear();
    for (;;)
    {
        ReadPhysicalLine();
        if (m_line.find("//") != std::string::npos)
            m_line.clear();
        if (m_line.find("/*") != std::string::npos)
            m_inBlockComment = true;
        if (m_line.find("*/") != std::string::npos)
        {
            m_inBlockComment = false;
            m_line.clear();
        }
        if (m_inBlockComment)
            m_line.clear();
        Trim(m_line);
        if (!m_line.empty() || m_position >= m_size)
            break;
    }

    if (m_line.size() >= 2 && m_line.front() == '[' && m_line.back() == ']')
    {
        m_line.erase(m_line.size() - 1);
        m_line.erase(0, 1);
        m_plainLine = false;
    }
    else
    {
        m_plainLine = true;
    }
    line = m_line;
    return !line.empty();
}
