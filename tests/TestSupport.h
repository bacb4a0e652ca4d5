#pragma once
// Shared by the tests: a scratch folder, files written and read on the disk as they stand, and the fixture
// that runs a unit test inside a scratch folder with the engine log captured.

#include "core/Log.h"
#include "files/Archive.h" // Required for: CloseGameArchive

#include <gtest/gtest.h>

#include <unistd.h> // Required for: mkdtemp

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Writes `bytes` as the whole file at `path`, making its folders first.
inline void WriteDiskFile(const std::filesystem::path& path, std::string_view bytes)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteDiskFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    WriteDiskFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The bytes of the file at `path`; empty when it can't be read.
inline std::string ReadDiskFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder under /tmp (made with mkdtemp), removed with its contents when the object goes. Path() is
// empty when the folder could not be made.
class CPScratchDir
{
public:
    CPScratchDir()
    {
        char pattern[] = "/tmp/korvane-test-XXXXXX";
        if (mkdtemp(pattern))
            m_path = pattern;
    }
    ~CPScratchDir()
    {
        if (m_path.empty())
            return;
        // A test may have taken the write permission away to make writes fail.
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    CPScratchDir(const CPScratchDir&) = delete;
    CPScratchDir& operator=(const CPScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs each test with a scratch folder as the current directory and records the engine log. The game
// archive index is emptied before and after.
class CPScratchDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldDir = std::filesystem::current_path();
        ASSERT_FALSE(m_scratch.Path().empty());
        m_dir = m_scratch.Path();
        std::filesystem::current_path(m_dir);
        CloseGameArchive();
        LogSetObserver(
            [this](int channel, const std::string& message)
            {
                log.emplace_back(channel, message);
                if (channel == kLogError)
                    errors.push_back(message);
            });
    }

    void TearDown() override
    {
        LogSetObserver(nullptr);
        CloseGameArchive();
        std::filesystem::current_path(m_oldDir);
    }

    // The channel-0 messages logged so far, joined.
    std::string Errors() const
    {
        std::string joined;
        for (const auto& [channel, message] : log)
            if (channel == kLogError)
                joined += message;
        return joined;
    }

    std::filesystem::path m_dir;                  // the scratch folder
    std::vector<std::pair<int, std::string>> log; // every message with its channel
    std::vector<std::string> errors;              // the channel-0 messages

private:
    CPScratchDir m_scratch; // removed after TearDown, when the test object goes
    std::filesystem::path m_oldDir;
};
