#pragma once
// Shared by the file-layer tests: a temporary working folder with a captured engine log, and a builder of
// archive bytes that can also write lying entries.

#include "core/Log.h"
#include "files/Archive.h"
#include "files/Scramble.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Runs each test in a fresh folder made with mkdtemp (the current directory while the test runs) and records
// the channel-0 log. The game archive index is emptied before and after.
class CPFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvane-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_oldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        CloseGameArchive();
        LogSetObserver(
            [this](int channel, const std::string& message)
            {
                if (channel == kLogError)
                    errors.push_back(message);
            });
    }

    void TearDown() override
    {
        LogSetObserver(nullptr);
        CloseGameArchive();
        std::filesystem::current_path(m_oldDir);
        std::error_code ignored;
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }

    static void WriteDiskFile(const std::filesystem::path& path, const std::string& bytes)
    {
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    static std::string ReadDiskFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_oldDir;
    std::vector<std::string> errors;
};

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
