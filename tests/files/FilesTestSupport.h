#pragma once
// Shared by the file-layer tests: the scratch-folder fixture and a builder of archive bytes that can also
// write lying entries.

#include "files/Archive.h"
#include "files/Scramble.h"
#include "tests/TestSupport.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The file-layer tests run in a scratch folder with the channel-0 log in `errors`.
using CPFilesTest = CPScratchDirTest;

// Builds archive bytes entry by entry, in directory order.
class CPTestArchive
{
public:
    CPTestArchive& Folder(const std::string& name, int32_t count) { return Entry(name, -1, 0, count); }

    // A file whose contents go to the end of the data area.
    CPTestArchive& File(const std::string& name, const std::string& contents)
    {
        m_files.emplace_back(static_cast<int32_t>(m_data.size()), contents);
        Entry(name, static_cast<int32_t>(m_data.size()), static_cast<int32_t>(contents.size()), 0);
        m_data += contents;
        return *this;
    }

    // An entry with whatever offset and size it claims.
    CPTestArchive& Entry(const std::string& name, int32_t offset, int32_t size, int32_t count)
    {
        PutInt(static_cast<int32_t>(name.size()));
        m_directory.insert(m_directory.end(), name.begin(), name.end());
        PutInt(offset);
        PutInt(size);
        PutInt(count);
        return *this;
    }

    // The directory as parsed, before scrambling.
    const std::vector<uint8_t>& Directory() const { return m_directory; }

    std::string Bytes() const
    {
        std::vector<uint8_t> directory = m_directory;
        Scramble(directory.data(), directory.size());
        std::string data = m_data;
        for (const auto& [offset, contents] : m_files)
            Scramble(reinterpret_cast<uint8_t*>(data.data()) + offset, contents.size());
        std::string out;
        AppendInt(out, static_cast<int32_t>(kArchiveMagic));
        AppendInt(out, static_cast<int32_t>(directory.size()));
        out.append(directory.begin(), directory.end());
        return out + data;
    }

    static void AppendInt(std::string& out, int32_t value)
    {
        const auto bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            out += static_cast<char>((bits >> shift) & 0xFF);
    }

private:
    void PutInt(int32_t value)
    {
        std::string bytes;
        AppendInt(bytes, value);
        m_directory.insert(m_directory.end(), bytes.begin(), bytes.end());
    }

    std::vector<uint8_t> m_directory;
    std::string m_data;
    std::vector<std::pair<int32_t, std::string>> m_files;
};
